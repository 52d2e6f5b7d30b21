// Names the calling thread for debuggers and `ps -L`. Linux keeps at most
// 15 bytes of a thread name, so longer names are cut there.
#pragma once

#include <string_view>

namespace pet::platform {

void set_current_thread_name(std::string_view name);

}  // namespace pet::platform
