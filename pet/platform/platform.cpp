#include "pet/platform/platform.h"

namespace pet::platform {

const char* backend_name() {
    return "linux";
}

}  // namespace pet::platform
