#include "pet/sprite/desktop_screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace pet::sprite {

std::optional<motion::DesktopArea> desktop_area() {
    if (QGuiApplication::instance() == nullptr) {
        return std::nullopt;
    }
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen == nullptr) {
            return std::nullopt;
        }
        areas.push_back(screen->availableGeometry());
    }
    return motion::desktop_area_from(areas);
}

}  // namespace pet::sprite
