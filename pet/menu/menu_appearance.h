// The context-menu appearance record read field by field. The record is a
// plain value the caller took from the configuration; every field may be
// missing here (a submenu inherits a partial record), so each read applies
// its own default and bound. Colours and font names are made safe to
// write into a style sheet: the configuration is hand-editable.
#pragma once

#include <QtCore/QString>
#include <QtGui/QPalette>

#include "pet/base/json_dialect.h"

namespace pet::menu {

using pet::json::Json;

struct DensitySpacing {
    int row_padding = 3;
    int separator_margin = 4;
};

// "system", "light", "dark" or whatever else the record says ("system" when
// missing or empty).
QString menu_theme(const Json& record);
// "dark" is dark; "system" follows the palette's window colour; anything
// else is light.
bool menu_theme_is_dark(const QString& theme, const QPalette& palette);
QString menu_density(const Json& record);
// compact 2/3, spacious 5/6, anything else 3/4.
DensitySpacing density_spacing(const QString& density);
// 12 when missing or zero, clamped to 6..18.
int menu_corner_radius(const Json& record);
// 13 when missing or zero, clamped to 10..18.
int menu_font_size(const Json& record);
// True unless the record says otherwise.
bool menu_translucent(const Json& record);
// 0.94 when missing or zero, clamped to 0.72..1.0.
double menu_opacity(const Json& record);
// opacity x 255 to the nearest whole number.
int opacity_alpha(double opacity);

// The requested family, or the empty text for "system" (and for a name
// that is empty once made safe).
QString menu_font_family(const Json& record);
// The characters that could end a declaration or a rule, quote or escape
// in a style sheet are dropped, and line breaks with them.
QString style_sheet_safe_font_family(const QString& family);

// The record's colour field when QColor accepts it, else the fallback:
// the text as stored, trimmed.
QString accepted_colour_text(const Json& record, const char* field, const char* fallback);
// A colour text in its normalised form ("#rrggbb", or rgba(...) with an
// alpha): nothing else of the stored text reaches a style sheet.
QString style_sheet_colour(const QString& accepted);
QString style_sheet_colour(const Json& record, const char* field, const char* fallback);
// Whether a colour is written as exactly "#rrggbb" (only that form is given
// the panel alpha).
bool is_hex_rgb_colour(const QString& text);

}  // namespace pet::menu
