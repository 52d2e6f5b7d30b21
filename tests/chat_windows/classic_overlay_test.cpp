// The classic window's wallpaper overlay: the accent's mixing towards white
// and which template a theme takes.
#include "pet/chat_windows/classic_overlay.h"

#include <gtest/gtest.h>

#include "pet/chat_windows/chat_themes.h"

namespace {

using namespace pet::chat_windows;

TEST(ClassicOverlay, MixingRoundsHalvesToEven) {
    const struct {
        const char* accent;
        double fraction;
        const char* mixed;
    } cases[] = {
        {"#4a5fa8", 0.18, "#6b7cb8"}, {"#4a5fa8", 0.48, "#a1acd2"},
        {"#000000", 0.5, "#808080"},  // 127.5 goes to 128 (even)
        {"#020202", 0.5, "#808080"},  // 128.5 goes to 128 (even)
        {"#ffffff", 0.48, "#ffffff"}, {"#3994FF", 0.0, "#3994ff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accent);
        EXPECT_EQ(mix_towards_white(c.accent, c.fraction), QString::fromLatin1(c.mixed));
    }
}

TEST(ClassicOverlay, TheLightTitleFollowsTheAccentAndTheDarkOneDoesNot) {
    const QString light = build_overlay_qss("#4a5fa8", false);
    EXPECT_TRUE(light.contains(QStringLiteral("stop:0 #6b7cb8, stop:1 #a1acd2")));
    EXPECT_TRUE(light.contains(QStringLiteral("border-bottom: 3px solid #4a5fa8")));
    EXPECT_FALSE(light.contains(QLatin1Char('{') + QStringLiteral("accent}")));

    const QString dark = build_overlay_qss("#4a5fa8", true);
    EXPECT_TRUE(dark.contains(QStringLiteral("stop:0 #161c34, stop:1 #232c4e")));
    EXPECT_FALSE(dark.contains(QStringLiteral("#6b7cb8")));
    EXPECT_TRUE(dark.contains(QStringLiteral("QLabel#bubble-body { color: #e8ecf8; }")));
}

TEST(ClassicOverlay, OnlyCyberNightTakesTheDarkTemplate) {
    for (const ChatTheme& theme : chat_themes()) {
        SCOPED_TRACE(std::string(theme.id));
        const bool dark = build_overlay_qss(theme).contains(QStringLiteral("#161c34"));
        EXPECT_EQ(dark, theme.id == "cyber-night");
    }
}

}  // namespace
