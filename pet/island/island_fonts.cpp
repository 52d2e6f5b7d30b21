#include "pet/island/island_fonts.h"

#include <QString>

namespace pet::island {

namespace {

struct LayerSpec {
    int pixel_size;
    QFont::Weight weight;
};

LayerSpec spec_of(FontLayer layer) {
    switch (layer) {
        case FontLayer::Primary:
            return {14, QFont::DemiBold};
        case FontLayer::Value:
            return {13, QFont::DemiBold};
        case FontLayer::Name:
            return {12, QFont::Normal};
        case FontLayer::Label:
            return {10, QFont::Normal};
        default:
            return {11, QFont::Normal};
    }
}

}  // namespace

int QtTextMetrics::horizontal_advance(std::string_view text) const {
    return metrics_.horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void FontLayers::set_base(const QFont& base) {
    base_ = base;
    for (auto& layer : layers_) {
        layer.reset();
    }
}

FontLayers::Layer& FontLayers::layer(FontLayer which) {
    auto& slot = layers_[static_cast<std::size_t>(which)];
    if (!slot) {
        const LayerSpec spec = spec_of(which);
        QFont font = base_;
        font.setPixelSize(spec.pixel_size);
        font.setWeight(spec.weight);
        slot.emplace(Layer{font, std::make_unique<QtTextMetrics>(font)});
    }
    return *slot;
}

const QFont& FontLayers::font(FontLayer layer_id) {
    return layer(layer_id).font;
}

const QtTextMetrics& FontLayers::metrics(FontLayer layer_id) {
    return *layer(layer_id).metrics;
}

std::vector<FontKey> FontLayers::fonts_key() {
    std::vector<FontKey> keys;
    for (FontLayer which : {FontLayer::Primary, FontLayer::Value, FontLayer::Name, FontLayer::Label,
                            FontLayer::Aux}) {
        keys.push_back(font_metrics_key(metrics(which)));
    }
    return keys;
}

}  // namespace pet::island
