// What the desktop tests of the settings window look for on the screen: the
// window itself and the light theme's colours of a found row and a switch.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <optional>

#include "tests/support/virtual_desktop.h"

namespace pet::app::testing {

inline const QSize SETTINGS_WINDOW_AT_LEAST(700, 480);
// A row the search brought forward.
inline const QColor SEARCH_MATCH(0xea, 0xf3, 0xff);
// A switch's track.
inline const QColor SWITCH_OFF(0xde, 0xde, 0xde);
inline const QColor SWITCH_ON(0x0a, 0x84, 0xff);

inline std::optional<QRect> settings_window(const pet::testing::VirtualDesktop& desktop) {
    for (const QRect& rect : desktop.windows_titled("桌宠设置")) {
        if (rect.width() > 600 && rect.height() > 400) {
            return rect;
        }
    }
    return std::nullopt;
}

// Leaves `area` of `shot` under the test artifacts for a person to open.
inline void keep(const QImage& shot, const QRect& area, const char* name) {
    shot.copy(area).save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

}  // namespace pet::app::testing
