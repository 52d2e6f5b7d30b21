// The overlay's look at the screen over the vision library: the grab, the
// foreground program and the request, on the look's worker thread.
#pragma once

#include "pet/overlay/screen_look.h"

namespace pet::app {

class AppVisionPort final : public overlay::VisionPort {
  public:
    QByteArray capture_screen_bytes() override;
    QString foreground_app_info() override;
    // Throws vision::VisionError with a text for the user.
    QString ask_about_screen(const QByteArray& jpeg, const QString& app_info,
                             const Request& request) override;
};

}  // namespace pet::app
