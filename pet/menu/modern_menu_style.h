// The modern look of one context menu or submenu: markers that icons and
// submenus read, the font, the style sheet and the hairline border.
#pragma once

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include "pet/menu/menu_appearance.h"

class QMenu;

namespace pet::menu {

// Marker names on every styled menu.
inline constexpr char MODERN_MENU_OBJECT_NAME[] = "modernContextMenu";
inline constexpr char MENU_STYLE_PROPERTY[] = "menuStyle";
inline constexpr char MODERN_THEME_PROPERTY[] = "modernTheme";
inline constexpr char MODERN_DENSITY_PROPERTY[] = "modernDensity";
inline constexpr char MODERN_CORNER_RADIUS_PROPERTY[] = "modernCornerRadius";
inline constexpr char MODERN_APPEARANCE_PROPERTY[] = "modernAppearance";
inline constexpr char MODERN_DARK_PROPERTY[] = "modernDark";

// One physical pixel round the rounded panel, drawn above the content.
class ModernHairlineBorder : public QWidget {
    Q_OBJECT
  public:
    explicit ModernHairlineBorder(QMenu* menu);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Qt's general system font at the given pixel size and weight.
QFont system_ui_font(int pixel_size, QFont::Weight weight = QFont::Normal);

// Styles one menu. An empty record takes theme, density and radius from
// the parent widget's markers.
void apply_modern_menu_style(QMenu* menu, const Json& appearance);
// The parent's look on a submenu, before anything is added to it.
void inherit_menu_style(QWidget* parent, QMenu* submenu);

// The record a styled menu was given (an empty object when none).
Json menu_appearance_of(const QWidget* menu);

}  // namespace pet::menu
