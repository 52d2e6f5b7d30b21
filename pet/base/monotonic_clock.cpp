#include "pet/base/monotonic_clock.h"

#include <chrono>

namespace pet {

double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace pet
