// Text measurement for the bubble's layout: the window measures with the
// label's real font, tests with fixed advances so that layouts do not depend
// on the fonts installed.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>

namespace pet::bubble {

class BubbleTextMetrics {
  public:
    virtual ~BubbleTextMetrics() = default;
    // Integer advance of the whole string (kerning included), never a sum
    // of per-character widths.
    virtual int advance(const QString& text) const = 0;
    virtual int line_spacing() const = 0;
    // The text cut at the right with "…" to fit the width.
    virtual QString elided_right(const QString& text, int width) const = 0;
};

class QtBubbleTextMetrics final : public BubbleTextMetrics {
  public:
    explicit QtBubbleTextMetrics(const QFont& font);
    int advance(const QString& text) const override { return metrics_.horizontalAdvance(text); }
    int line_spacing() const override { return line_spacing_; }
    QString elided_right(const QString& text, int width) const override {
        return metrics_.elidedText(text, Qt::ElideRight, width);
    }

  private:
    QFontMetrics metrics_;
    int line_spacing_;
};

// The advance of a string with its word joiners removed: joiners have no
// width whatever the font says.
int measured_advance(const BubbleTextMetrics& metrics, const QString& text);

}  // namespace pet::bubble
