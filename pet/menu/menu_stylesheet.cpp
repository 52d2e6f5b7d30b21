#include "pet/menu/menu_stylesheet.h"

#include <QtGui/QColor>

namespace pet::menu {
namespace {

struct ThemeColours {
    const char* background_field;
    const char* foreground_field;
    const char* hover_field;
    const char* background;
    const char* foreground;
    const char* hover;
    const char* selected_text;
    const char* separator;
    const char* disabled_text;
};

constexpr ThemeColours LIGHT = {"light_background", "light_foreground", "light_hover",
                                "#ffffff",          "#171717",          "#eeeeee",
                                "#111111",          "#e5e5e5",          "#9a9a9a"};
constexpr ThemeColours DARK = {"dark_background", "dark_foreground", "dark_hover",
                               "#252525",         "#f3f3f3",         "#3a3a3a",
                               "#ffffff",         "#484848",         "#787878"};

QString quoted_families(const QStringList& families) {
    QStringList quoted;
    for (const QString& family : families) {
        quoted << QLatin1Char('"') + family + QLatin1Char('"');
    }
    return quoted.join(QStringLiteral(", "));
}

QString panel_background(const Json& appearance, const ThemeColours& theme) {
    const QString accepted =
        accepted_colour_text(appearance, theme.background_field, theme.background);
    if (!menu_translucent(appearance) || !is_hex_rgb_colour(accepted)) {
        return style_sheet_colour(accepted);
    }
    const QColor rgb = QColor::fromString(accepted);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(rgb.red())
        .arg(rgb.green())
        .arg(rgb.blue())
        .arg(opacity_alpha(menu_opacity(appearance)));
}

}  // namespace

QStringList system_font_stack() {
#if defined(Q_OS_WIN)
    return {QStringLiteral("Microsoft YaHei UI")};
#elif defined(Q_OS_MACOS)
    return {QStringLiteral("SF Pro Text"), QStringLiteral(".AppleSystemUIFont"),
            QStringLiteral("PingFang SC")};
#else
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("sans-serif")};
#endif
}

QString modern_menu_stylesheet(const Json& appearance, bool dark) {
    const ThemeColours& theme = dark ? DARK : LIGHT;
    const QString background = panel_background(appearance, theme);
    const QString foreground =
        style_sheet_colour(appearance, theme.foreground_field, theme.foreground);
    const QString hover = style_sheet_colour(appearance, theme.hover_field, theme.hover);
    const QString family = menu_font_family(appearance);
    const QString fonts =
        family.isEmpty() ? quoted_families(system_font_stack()) : quoted_families({family});
    const DensitySpacing spacing = density_spacing(menu_density(appearance));
    const QString v = QString::number(spacing.row_padding);
    const QString s = QString::number(spacing.separator_margin);

    QString sheet;
    sheet += QStringLiteral(
                 "QMenu { background-color: %1; color: %2; border: none; border-radius: %3px; "
                 "padding: 7px; font-family: %4; font-size: %5px; icon-size: 18px; }\n")
                 .arg(background, foreground, QString::number(menu_corner_radius(appearance)),
                      fonts, QString::number(menu_font_size(appearance)));
    sheet += QStringLiteral(
                 "QMenu::item { min-height: 18px; padding: %1px 29px %1px 13px; margin: 0; "
                 "border: none; border-radius: 9px; }\n")
                 .arg(v);
    sheet += QStringLiteral("QMenu::item:selected { background-color: %1; color: %2; }\n")
                 .arg(hover, QString::fromLatin1(theme.selected_text));
    sheet += QStringLiteral("QMenu::item:disabled { color: %1; }\n")
                 .arg(QString::fromLatin1(theme.disabled_text));
    sheet += QStringLiteral("QMenu::icon { left: 9px; }\n");
    sheet += QStringLiteral("QMenu::indicator { width: 1px; height: 1px; image: none; }\n");
    sheet += QStringLiteral("QMenu::separator { height: 1px; background: %1; margin: %2px 4px; }\n")
                 .arg(QString::fromLatin1(theme.separator), s);
    sheet +=
        QStringLiteral("QMenu::right-arrow { width: 7px; height: 11px; margin-right: 10px; }\n");
    // No background of the sheet's own: the menu style paints the scroll
    // areas with their arrows.
    sheet += QStringLiteral("QMenu::scroller { height: 20px; }\n");
    return sheet;
}

}  // namespace pet::menu
