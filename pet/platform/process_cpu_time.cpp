#include "pet/platform/process_cpu_time.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <time.h>
#include <unistd.h>

namespace pet::platform {

std::optional<double> process_cpu_seconds(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks and parentheses of
    // its own: the fields are counted from the last ')'.
    const std::size_t paren = text.rfind(')');
    if (paren == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(text.substr(paren + 1));
    // After the name: state, then ten more fields before utime and stime.
    std::string skipped;
    for (int i = 0; i < 11 && fields >> skipped; ++i) {
    }
    unsigned long long user_ticks = 0;
    unsigned long long system_ticks = 0;
    if (!(fields >> user_ticks >> system_ticks)) {
        return std::nullopt;
    }
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    if (ticks_per_second <= 0) {
        return std::nullopt;
    }
    return double(user_ticks + system_ticks) / double(ticks_per_second);
}

double current_thread_cpu_seconds() {
    timespec now{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) {
        return 0.0;
    }
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace pet::platform
