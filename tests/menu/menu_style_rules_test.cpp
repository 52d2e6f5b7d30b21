#include <gtest/gtest.h>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>

#include "pet/menu/menu_appearance.h"
#include "pet/menu/menu_stylesheet.h"
#include "pet/menu/settings_darkness.h"

namespace pet::menu {
namespace {

// The application palette for the length of a test.
class ScopedAppPalette {
  public:
    explicit ScopedAppPalette(const QColor& window) : saved_(QGuiApplication::palette()) {
        QPalette palette = saved_;
        palette.setColor(QPalette::Window, window);
        QGuiApplication::setPalette(palette);
    }
    ~ScopedAppPalette() { QGuiApplication::setPalette(saved_); }

  private:
    QPalette saved_;
};

QColor grey_of_lightness(int lightness) {
    return QColor::fromHsl(0, 0, lightness);
}

TEST(SettingsDarkness, SystemIsDarkBelowHalfLightnessAndAccentFollowsDarkness) {
    {
        ScopedAppPalette palette(grey_of_lightness(127));
        EXPECT_TRUE(settings_system_dark());
    }
    {
        ScopedAppPalette palette(grey_of_lightness(128));
        EXPECT_FALSE(settings_system_dark());
    }
    EXPECT_EQ(settings_selection_accent(true), QStringLiteral("#0a84ff"));
    EXPECT_EQ(settings_selection_accent(false), QStringLiteral("#0a7ae8"));
}

TEST(MenuAppearance, RadiusFontSizeAndOpacityAreDefaultedAndClamped) {
    struct Case {
        Json value;
        int radius;
        int font_size;
    };
    const Case cases[] = {
        {3, 6, 10}, {30, 18, 18}, {0, 12, 13}, {9, 9, 10}, {24, 18, 18}, {"x", 12, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(menu_corner_radius(Json{{"corner_radius", c.value}}), c.radius);
        EXPECT_EQ(menu_font_size(Json{{"ui_font_size", c.value}}), c.font_size);
    }
    EXPECT_EQ(menu_corner_radius(Json::object()), 12);
    EXPECT_EQ(menu_font_size(Json::object()), 13);

    struct AlphaCase {
        Json opacity;
        int alpha;
    };
    const AlphaCase alphas[] = {{0.94, 240}, {0.72, 184},   {1.0, 255}, {0.5, 184},
                                {0, 240},    {Json(), 240}, {3.0, 255}};
    for (const AlphaCase& c : alphas) {
        SCOPED_TRACE(c.opacity.dump());
        const Json record = {{"opacity", c.opacity}};
        EXPECT_EQ(opacity_alpha(menu_opacity(record)), c.alpha);
        EXPECT_TRUE(
            modern_menu_stylesheet(record, false)
                .contains(
                    QStringLiteral("background-color: rgba(255, 255, 255, %1);").arg(c.alpha)));
    }
}

TEST(MenuStylesheet, BackgroundTakesAlphaOnlyFromHexWhenTranslucent) {
    struct Case {
        Json record;
        bool dark;
        QString background;
    };
    const Case cases[] = {
        {Json{{"translucent", false}}, false, "#ffffff"},
        {Json{{"translucent", false}, {"dark_background", "#102030"}}, true, "#102030"},
        {Json{{"dark_background", "#102030"}}, true, "rgba(16, 32, 48, 240)"},
        // Another accepted form is written normalised, without the panel alpha.
        {Json{{"light_background", "#abc"}}, false, "#aabbcc"},
        {Json{{"light_background", "navy"}}, false, "#000080"},
        // QColor does not read rgb(): the theme's default takes its place.
        {Json{{"light_background", "rgb(1, 2, 3)"}, {"translucent", false}}, false, "#ffffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.dump());
        EXPECT_TRUE(
            modern_menu_stylesheet(c.record, c.dark)
                .contains(QStringLiteral("QMenu { background-color: %1;").arg(c.background)))
            << modern_menu_stylesheet(c.record, c.dark).toStdString();
    }
}

TEST(MenuStylesheet, ThemeColoursDensityAndFonts) {
    const QString light = modern_menu_stylesheet(Json::object(), false);
    EXPECT_TRUE(light.contains("color: #171717;"));
    EXPECT_TRUE(
        light.contains("QMenu::item:selected { background-color: #eeeeee; color: #111111; }"));
    EXPECT_TRUE(light.contains("QMenu::item:disabled { color: #9a9a9a; }"));
    EXPECT_TRUE(light.contains("border-radius: 12px;"));
    EXPECT_TRUE(light.contains(
        "font-family: \"Noto Sans CJK SC\", \"WenQuanYi Micro Hei\", \"sans-serif\";"));
    const QString dark = modern_menu_stylesheet(Json{{"dark_hover", "#123456"}}, true);
    EXPECT_TRUE(
        dark.contains("QMenu::item:selected { background-color: #123456; color: #ffffff; }"));
    EXPECT_TRUE(dark.contains("QMenu::separator { height: 1px; background: #484848;"));

    struct DensityCase {
        const char* density;
        const char* row;
        const char* separator;
    };
    const DensityCase densities[] = {
        {"compact", "padding: 2px 29px 2px 13px;", "margin: 3px 4px;"},
        {"standard", "padding: 3px 29px 3px 13px;", "margin: 4px 4px;"},
        {"spacious", "padding: 5px 29px 5px 13px;", "margin: 6px 4px;"},
        {"roomy", "padding: 3px 29px 3px 13px;", "margin: 4px 4px;"}};
    for (const DensityCase& c : densities) {
        SCOPED_TRACE(c.density);
        const QString sheet = modern_menu_stylesheet(Json{{"density", c.density}}, false);
        EXPECT_TRUE(sheet.contains(c.row));
        EXPECT_TRUE(sheet.contains(c.separator));
    }
    EXPECT_TRUE(modern_menu_stylesheet(Json{{"ui_font", "Noto \"Serif\" CJK"}}, false)
                    .contains("font-family: \"Noto Serif CJK\";"));
}

// Qt's own parser takes the sheet without a warning, and the panel colour
// it reads is the theme's.
void expect_qt_accepts(const QString& sheet, const char* panel) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { warnings << message; });
    QMenu menu;
    menu.addAction(QStringLiteral("entry"));
    menu.setStyleSheet(sheet);
    menu.ensurePolished();
    menu.grab();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.filter(QStringLiteral("parse"), Qt::CaseInsensitive).isEmpty())
        << warnings.join("\n").toStdString();
    EXPECT_EQ(menu.palette().color(QPalette::Window).name(), QString::fromLatin1(panel));
}

TEST(MenuStylesheet, HostileValuesLeaveAValidSheet) {
    const std::string attack = "red;} QMenu {background:url(x)";
    Json colours = Json::object();
    for (const char* field : {"light_background", "light_foreground", "light_hover",
                              "dark_background", "dark_foreground", "dark_hover"}) {
        colours[field] = attack;
    }
    const Json font = {
        {"ui_font", (QStringLiteral("Evil\"; } QMenu { color: red } \\\n").repeated(400) +
                     QString(10000, QLatin1Char('a')))
                        .toStdString()}};
    const QString clean = modern_menu_stylesheet(Json::object(), false);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        const QString coloured = modern_menu_stylesheet(colours, dark);
        EXPECT_FALSE(coloured.contains("url("));
        EXPECT_FALSE(coloured.contains("red"));
        EXPECT_EQ(coloured, modern_menu_stylesheet(Json::object(), dark));
        expect_qt_accepts(coloured, dark ? "#252525" : "#ffffff");

        const QString named = modern_menu_stylesheet(font, dark);
        EXPECT_EQ(named.count(QLatin1Char('{')), clean.count(QLatin1Char('{')));
        EXPECT_EQ(named.count(QLatin1Char('}')), clean.count(QLatin1Char('}')));
        EXPECT_EQ(named.count(QLatin1Char(';')), clean.count(QLatin1Char(';')));
        EXPECT_EQ(named.count(QLatin1Char('\n')), clean.count(QLatin1Char('\n')));
        EXPECT_EQ(named.count(QLatin1Char('"')), 2);
        EXPECT_FALSE(named.contains(QLatin1Char('\\')));
        expect_qt_accepts(named, dark ? "#252525" : "#ffffff");
    }
}

}  // namespace
}  // namespace pet::menu
