#include "pet/platform/x11_display.h"

#include <QGuiApplication>

namespace pet::platform {

Display* qt_x11_display() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        return nullptr;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

}  // namespace pet::platform
