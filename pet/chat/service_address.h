// What the settings surfaces need to know about a chat service's address
// before they hand it a key or drop certificate checks for it.
#pragma once

#include <string_view>

namespace pet::chat {

// Whether both addresses reach the same service: the same scheme, host
// (case aside) and port (a missing port is the scheme's own). An address
// without a host matches nothing.
bool same_service_origin(std::string_view a, std::string_view b);

// Whether the address names this machine or the local network: "localhost"
// or a loopback, private, link-local or unique-local address literal. A
// host name is not looked up, so any other name counts as remote.
bool is_local_service_address(std::string_view address);

}  // namespace pet::chat
