#include "pet/platform/thread_name.h"

#include <string>

#include <pthread.h>

namespace pet::platform {

void set_current_thread_name(std::string_view name) {
    const std::string cut(name.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), cut.c_str());
}

}  // namespace pet::platform
