#include "pet/platform/x11_display.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace pet::platform {

namespace {

QNativeInterface::QX11Application* toolkit_x11() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}

}  // namespace

_XDisplay* toolkit_x11_display() {
    auto* x11 = toolkit_x11();
    return x11 ? x11->display() : nullptr;
}

xcb_connection_t* toolkit_xcb_connection() {
    auto* x11 = toolkit_x11();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace pet::platform
