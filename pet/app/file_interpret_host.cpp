#include "pet/app/file_interpret_host.h"

#include "pet/app/multi_window_proxy.h"

namespace pet::app {

bool ProxyInterpretHost::show_alert(const bubble::AlertRequest& request) {
    MultiWindowProxy* window = proxy();
    return window && window->show_alert(request);
}

void ProxyInterpretHost::resolve_alert(const QString& alert_id) {
    if (MultiWindowProxy* window = proxy()) {
        window->resolve_alert(alert_id);
    }
}

void ProxyInterpretHost::show_bubble(const QString& text, int duration_ms) {
    if (MultiWindowProxy* window = proxy()) {
        window->show_bubble(text, duration_ms);
    }
}

}  // namespace pet::app
