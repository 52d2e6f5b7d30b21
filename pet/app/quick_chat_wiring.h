// The quick chat bubble handed to the overlay shell: the application makes
// it over the main pet's configuration view when chat is enabled.
#pragma once

#include <memory>

#include "pet/overlay/quick_chat_port.h"

namespace pet {
class ConfigView;
}  // namespace pet

namespace pet::app {

overlay::QuickChatFactory quick_chat_factory(std::shared_ptr<ConfigView> config);

}  // namespace pet::app
