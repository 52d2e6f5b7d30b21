// The menu's way to the memory-trim pass: the settings as stored go in,
// the report's text comes out for the pet's bubble.
#pragma once

#include "pet/menu/menu_services.h"

namespace pet::desktop {

class MemoryTrimService final : public menu::MemoryTrimPort {
  public:
    bool supported() override;
    void run(const pet::json::Json& min_size_mb, bool skip_foreground,
             std::function<void(const QString& text)> on_text) override;
};

}  // namespace pet::desktop
