#include "pet/chat_windows/chat_themes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QPixmap>

#include "pet/base/json_dialect.h"
#include "pet/chat_windows/chat_background.h"

namespace pet::chat_windows {
namespace {

using pet::json::Json;

TEST(ChatThemes, TableKeepsItsOrderAndOnlyCyberNightIsDark) {
    const std::vector<std::string_view> ids = {"whale",       "whale-v2",     "whale-mom",
                                               "whale-song",  "blue-veil",    "harbor",
                                               "cyber-night", "digital-diva", "summer"};
    const auto names = theme_names();
    ASSERT_EQ(names.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(std::string(ids[i]));
        EXPECT_EQ(names[i].first, ids[i]);
        const ChatTheme* theme = get_theme(ids[i]);
        ASSERT_NE(theme, nullptr);
        EXPECT_EQ(theme->file, std::string(ids[i]) + ".jpg");
        EXPECT_EQ(theme->dark, ids[i] == "cyber-night");
        EXPECT_EQ(safe_color(theme->accent), theme->accent);
    }
    EXPECT_EQ(get_theme(""), nullptr);
    EXPECT_EQ(get_theme("Whale"), nullptr);
    EXPECT_EQ(theme_of_background("builtin:harbor"), get_theme("harbor"));
    EXPECT_EQ(theme_of_background("/pictures/harbor.jpg"), nullptr);
    EXPECT_EQ(scrim_rgba(get_theme("cyber-night")), (Rgba{10, 14, 28, 110}));
    EXPECT_EQ(scrim_rgba(nullptr), DEFAULT_SCRIM);
    EXPECT_EQ(chat_ui_style_label("classic"), "zu牌小手机");
    EXPECT_DOUBLE_EQ(chat_ui_view_aspect("modern"), 1.3714285714285714);
    EXPECT_DOUBLE_EQ(chat_ui_view_aspect("classic"), 0.5512820512820513);
}

TEST(ChatThemes, SafeColorAcceptsOnlyHashAndSixHexDigits) {
    for (const char* good : {"#4a5fa8", "#ABCDEF"}) {
        EXPECT_EQ(safe_color(good), good);
    }
    for (const char* bad : {"", "#4a5fa", "4a5fa8#", "#4a5fa8 ", "#4g5fa8", "red", "#4a5fa80"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(safe_color(bad), "#3994ff");
    }
}

TEST(ChatThemes, FillModeTextFallsBackToCover) {
    EXPECT_EQ(fill_mode_from_text("contain"), FillMode::Contain);
    EXPECT_EQ(fill_mode_from_text("stretch"), FillMode::Stretch);
    EXPECT_EQ(fill_mode_from_text("cover"), FillMode::Cover);
    EXPECT_EQ(fill_mode_from_text("Contain"), FillMode::Cover);
    EXPECT_EQ(fill_mode_from_text(""), FillMode::Cover);
}

TEST(ChatThemes, CardAlphaHoldsOpacityBetweenTenAndHundred) {
    const std::vector<std::pair<std::int64_t, int>> cases = {
        {5, 26}, {10, 26}, {50, 128}, {70, 178}, {84, 214}, {100, 255}, {150, 255}, {-3, 26}};
    for (const auto& [opacity, alpha] : cases) {
        SCOPED_TRACE(opacity);
        EXPECT_EQ(modern_card_alpha(opacity), alpha);
        EXPECT_TRUE(build_modern_custom_overlay_qss("#4a5fa8", opacity)
                        .contains(QString("background: rgba(255, 255, 255, %1)").arg(alpha)));
    }
    EXPECT_TRUE(build_modern_custom_overlay_qss("#00e5ff").contains("border-color: #00e5ff"));
    EXPECT_TRUE(build_modern_custom_overlay_qss("#00e5ff").contains("255, 214)"));
}

// A crop counts only as four finite numbers with a width and height above
// 0; whatever else a hand-edited file holds falls back to the theme's focus.
TEST(ChatThemes, HostileCropEntriesFallBackToTheThemesFocus) {
    const FocusBox whale = get_theme("whale")->focus;
    struct Case {
        const char* name;
        const char* entry;  // the entry for "builtin:whale", as the file holds it
        FocusBox expected;
    };
    const std::vector<Case> cases = {
        {"user crop", "[0.1, 0.2, 0.3, 0.4]", {0.1, 0.2, 0.3, 0.4}},
        {"numeric text", "[\"0.1\", \" 0.2 \", 0.3, 0.4]", {0.1, 0.2, 0.3, 0.4}},
        {"held into 0..1", "[-0.5, 1e308, 2, 0.5]", {0.0, 1.0, 1.0, 0.5}},
        {"three numbers", "[0.1, 0.2, 0.3]", whale},
        {"five numbers", "[0.1, 0.2, 0.3, 0.4, 0.5]", whale},
        {"not a number", "[0.1, \"left\", 0.3, 0.4]", whale},
        {"null part", "[0.1, null, 0.3, 0.4]", whale},
        {"NaN", "[NaN, 0.2, 0.3, 0.4]", whale},
        {"infinity", "[0.1, 0.2, Infinity, 0.4]", whale},
        {"zero width", "[0.1, 0.2, 0, 0.4]", whale},
        {"negative height", "[0.1, 0.2, 0.3, -1]", whale},
        {"object", "{\"x\": 0.1}", whale},
        {"text", "\"0.1,0.2,0.3,0.4\"", whale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json crops = pet::json::parse(std::string("{\"builtin:whale\": ") + c.entry + "}");
        const FocusBox focus = background_focus_rect(get_theme("whale"), crops, "builtin:whale");
        EXPECT_EQ(focus, c.expected);
        // The offset stays a real pixel position inside the cover range.
        const DrawOffset offset = background_draw_offset(0, 0, 430, 780, 1386, 780, focus);
        EXPECT_GE(offset.x, 430 - 1386);
        EXPECT_LE(offset.x, 0);
        EXPECT_EQ(offset.y, 0);
    }
    const Json crops = pet::json::parse(R"({"/a.png": [0.1, 0.2, 0.3, 0.4]})");
    EXPECT_EQ(background_focus_rect(nullptr, crops, "/b.png"), DEFAULT_FOCUS);
    EXPECT_EQ(background_focus_rect(nullptr, crops, "/a.png"), (FocusBox{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(background_focus_rect(get_theme("summer"), Json::array({1, 2}), "builtin:summer"),
              get_theme("summer")->focus);
}

TEST(ChatThemes, CoverCentresTheWhaleAndClampsToTheTop) {
    const QPixmap image(1920, 1080);
    const QPixmap scaled = scale_background_pixmap(image, 430, 780);
    ASSERT_EQ(scaled.size(), QSize(1386, 780));
    // The whale's focus box is wider than the target: its centre goes to the
    // target's centre (222 - 0.75 * 1386 = -817.5, halves to even), and the
    // cover clamp keeps the picture's top at the target's top.
    const FocusBox whale = get_theme("whale")->focus;
    EXPECT_EQ(background_draw_offset(7, 7, 430, 780, 1386, 780, whale), (DrawOffset{-818, 7}));
}

TEST(ChatThemes, CoverMovesASmallBoxOnlyAsFarAsTheEdgesAllow) {
    // 1000×1000 picture on a 400×300 target at (10, 20).
    const FocusBox middle{0.45, 0.45, 0.1, 0.1};
    EXPECT_EQ(background_draw_offset(10, 20, 400, 300, 1000, 1000, middle),
              (DrawOffset{10 + 200 - 500, 20 + 150 - 500}));
    const FocusBox corner{0.0, 0.0, 0.1, 0.1};
    EXPECT_EQ(background_draw_offset(10, 20, 400, 300, 1000, 1000, corner), (DrawOffset{10, 20}));
    const FocusBox far_corner{0.9, 0.9, 0.1, 0.1};
    EXPECT_EQ(background_draw_offset(10, 20, 400, 300, 1000, 1000, far_corner),
              (DrawOffset{10 + 400 - 1000, 20 + 300 - 1000}));
}

TEST(ChatThemes, ContainAndStretchCentreWithTheHalfPixelRoundedDown) {
    const FocusBox any = DEFAULT_FOCUS;
    EXPECT_EQ(background_draw_offset(5, 9, 400, 300, 399, 300, any, FillMode::Contain),
              (DrawOffset{5, 9}));
    EXPECT_EQ(background_draw_offset(5, 9, 400, 300, 397, 200, any, FillMode::Contain),
              (DrawOffset{6, 59}));
    EXPECT_EQ(background_draw_offset(5, 9, 400, 300, 401, 300, any, FillMode::Stretch),
              (DrawOffset{4, 9}));
    const QPixmap image(399, 600);
    EXPECT_EQ(scale_background_pixmap(image, 400, 600, FillMode::Contain).size(), QSize(399, 600));
    EXPECT_EQ(scale_background_pixmap(image, 400, 300, FillMode::Stretch).size(), QSize(400, 300));
    const QPixmap tiny = scale_background_pixmap(image, 0, -4);
    EXPECT_GE(tiny.width(), 1);
    EXPECT_GE(tiny.height(), 1);
    EXPECT_TRUE(scale_background_pixmap(QPixmap(), 400, 300).isNull());
}

}  // namespace
}  // namespace pet::chat_windows
