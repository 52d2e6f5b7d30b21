#include "pet/platform/x11_display.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace pet::platform {

_XDisplay* toolkit_x11_display() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

}  // namespace pet::platform
