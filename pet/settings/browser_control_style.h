// The field look shared by the settings window's text fields, spin boxes
// and selects: the tokens, the field style sheet (light values; the theme
// sheet appends it and follows it with its dark override), and the chevron
// that selects, spin boxes and menu buttons draw near their right edge.
#pragma once

#include <QtCore/QString>

class QPainter;
class QWidget;

namespace pet::settings {

struct BrowserControlSpec {
    int field_height;
    const char* border;
    const char* border_hover;
    const char* focus;
    int radius;
    int scrollbar_width;
};

inline constexpr BrowserControlSpec BROWSER_CONTROL_SPEC{32, "#cfd4da", "#aeb6c0", "#0a84ff", 7, 8};

extern const QString BROWSER_CONTROL_STYLESHEET;

// Two strokes around (width - 10, center_y), pointing down or up, in the
// enabled or disabled ink of the widget's theme.
void draw_chevron(QPainter& painter, const QWidget* widget, qreal center_y, bool down);

}  // namespace pet::settings
