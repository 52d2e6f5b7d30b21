// Text of an operating-system error as the storage layer's messages and log
// lines show it: "[Errno 13] Permission denied".
#pragma once

#include <string>
#include <system_error>

namespace pet {

inline std::string errno_text(int error) {
    return "[Errno " + std::to_string(error) + "] " + std::generic_category().message(error);
}

}  // namespace pet
