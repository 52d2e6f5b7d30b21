// The capsule's five font layers, each the island widget's own font at a
// pixel size, with their metrics built on first use and kept, since
// building metrics has a cost.
#pragma once

#include <QFont>
#include <QFontMetrics>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "pet/island/text_metrics.h"

namespace pet::island {

class QtTextMetrics final : public TextMetrics {
  public:
    explicit QtTextMetrics(const QFont& font) : metrics_(font) {}
    int horizontal_advance(std::string_view text) const override;
    std::optional<int> height() const override { return metrics_.height(); }
    std::optional<int> line_spacing() const override { return metrics_.lineSpacing(); }
    std::optional<int> ascent() const override { return metrics_.ascent(); }
    std::optional<int> descent() const override { return metrics_.descent(); }
    std::optional<int> leading() const override { return metrics_.leading(); }
    std::optional<int> average_char_width() const override { return metrics_.averageCharWidth(); }
    const QFontMetrics& qt() const { return metrics_; }

  private:
    QFontMetrics metrics_;
};

enum class FontLayer { Primary, Value, Name, Label, Aux };

class FontLayers {
  public:
    // The widget's font; a change drops every layer.
    void set_base(const QFont& base);
    const QFont& font(FontLayer layer);
    const QtTextMetrics& metrics(FontLayer layer);
    // Primary, value, name, label, aux.
    std::vector<FontKey> fonts_key();

  private:
    struct Layer {
        QFont font;
        std::unique_ptr<QtTextMetrics> metrics;
    };
    Layer& layer(FontLayer which);
    QFont base_;
    std::array<std::optional<Layer>, 5> layers_;
};

}  // namespace pet::island
