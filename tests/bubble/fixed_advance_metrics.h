// Text metrics with a fixed advance per character, so that layout tests do
// not depend on the fonts installed: every character but the word joiner
// is ADVANCE px wide.
#pragma once

#include <QString>

#include "pet/bubble/bubble_text_chars.h"
#include "pet/bubble/bubble_text_metrics.h"

namespace pet::bubble {

class FixedAdvanceMetrics final : public BubbleTextMetrics {
  public:
    static constexpr int ADVANCE = 10;
    static constexpr int LINE_SPACING = 17;

    int advance(const QString& text) const override { return ADVANCE * budget_length(text); }
    int line_spacing() const override { return LINE_SPACING; }
    QString elided_right(const QString& text, int width) const override {
        if (advance(text) <= width) {
            return text;
        }
        QString kept;
        for (const QString& c : split_chars(text)) {
            if (advance(kept + c + QStringLiteral("…")) > width) {
                break;
            }
            kept += c;
        }
        return advance(kept + QStringLiteral("…")) <= width ? kept + QStringLiteral("…")
                                                            : QString();
    }
};

}  // namespace pet::bubble
