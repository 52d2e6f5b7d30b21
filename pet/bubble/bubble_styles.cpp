#include "pet/bubble/bubble_styles.h"

namespace pet::bubble {

const std::vector<BubbleStylePreset>& bubble_style_presets() {
    static const std::vector<BubbleStylePreset> presets = {
        {QStringLiteral("classic_top"), QStringLiteral("经典暖黄 · 正上方"), QStringLiteral("top"),
         QColor(0xff, 0xfa, 0xf0), QColor(0xef, 0xc2, 0x61), QColor(0x40, 0x37, 0x25), 14,
         QColor(0x6b, 0x54, 0x2b), BubbleShape::Standard},
        {QStringLiteral("paper_left"), QStringLiteral("纸感卡片 · 左上方"),
         QStringLiteral("top_left"), QColor(0xff, 0xff, 0xff), QColor(0xdc, 0xe1, 0xe7),
         QColor(0x25, 0x2a, 0x32), 11, QColor(0x37, 0x41, 0x51), BubbleShape::Standard},
        {QStringLiteral("glass_right"), QStringLiteral("深色玻璃 · 右上方"),
         QStringLiteral("top_right"), QColor(0x29, 0x2d, 0x36), QColor(0x4d, 0x53, 0x60),
         QColor(0xf7, 0xf8, 0xfb), 18, QColor(0x11, 0x13, 0x18), BubbleShape::Standard},
        {QStringLiteral("soft_blue_top"), QStringLiteral("柔蓝对话 · 正上方"),
         QStringLiteral("top"), QColor(0xee, 0xf6, 0xff), QColor(0xa9, 0xc9, 0xef),
         QColor(0x24, 0x46, 0x6f), 16, QColor(0x31, 0x5f, 0x91), BubbleShape::Standard},
        {QStringLiteral("breath_bubble"), QStringLiteral("吐气水泡 · 左上方"),
         QStringLiteral("top_left"), QColor(0xfb, 0xfe, 0xff), QColor(0x0e, 0x59, 0x68),
         QColor(0x23, 0x44, 0x4d), 0, QColor(0x0e, 0x59, 0x68), BubbleShape::Breath},
    };
    return presets;
}

const BubbleStylePreset& bubble_style_preset(const QString& id) {
    for (const BubbleStylePreset& preset : bubble_style_presets()) {
        if (preset.id == id) {
            return preset;
        }
    }
    return bubble_style_presets().front();
}

}  // namespace pet::bubble
