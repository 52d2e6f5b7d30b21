#include "pet/app/vision_port.h"

#include "pet/chat/chat_settings.h"
#include "pet/vision/desktop_facts.h"
#include "pet/vision/screen_capture.h"
#include "pet/vision/vision_request.h"

namespace pet::app {

QByteArray AppVisionPort::capture_screen_bytes() {
    return vision::capture_screen_bytes();
}

QString AppVisionPort::foreground_app_info() {
    return QString::fromStdString(vision::foreground_app_info());
}

QString AppVisionPort::ask_about_screen(const QByteArray& jpeg, const QString& app_info,
                                        const Request& request) {
    const chat::ProviderConfig provider = chat::ProviderConfig::from_dict("look", request.provider);
    return QString::fromStdString(
        vision::ask_about_screen(jpeg, app_info.toStdString(), request.system_prompt.toStdString(),
                                 provider, request.pet_name.toStdString()));
}

}  // namespace pet::app
