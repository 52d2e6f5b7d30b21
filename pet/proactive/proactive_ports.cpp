#include "pet/proactive/proactive_ports.h"

#include "pet/vision/screen_capture.h"

namespace pet::proactive {

bool ProactiveDesktop::supported() const {
    return vision::foreground_backend_available();
}

std::optional<ForegroundWindow> ProactiveDesktop::foreground_window() const {
    return vision::foreground_window_info();
}

double ProactiveDesktop::idle_seconds() const {
    return vision::get_system_idle_seconds();
}

std::optional<QImage> ProactiveDesktop::capture(const QRect& rect) const {
    return vision::capture_window_rect(rect);
}

std::string ProactiveVisionClient::ask(const QByteArray& jpeg, const chat::ProviderConfig& provider,
                                       const vision::VisionAsk& ask) {
    return vision::post_vision_request(jpeg, provider, ask);
}

}  // namespace pet::proactive
