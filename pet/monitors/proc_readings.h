// The system-wide readings of Linux's /proc: the byte counters of all
// network interfaces but the loopback, the CPU's time counters and the
// share of physical memory in use. Parsers take the file's text, so that
// they are checked without the machine's own figures.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace pet::monitors {

// The system's metrics cannot be read at all.
class MetricsSourceUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// They were read but make no sense.
class MetricsParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Received and sent bytes summed over every interface except "lo";
// nothing when the text holds no interface line.
std::optional<std::pair<double, double>> parse_net_dev(std::string_view text);

struct CpuTimes {
    double busy = 0;
    double total = 0;
};
// The aggregate "cpu" line: idle and iowait count as idle, guest time is
// already inside user time. Throws MetricsParseError.
CpuTimes parse_cpu_times(std::string_view text);
// The busy share between two readings in percent; nothing when no time
// passed.
std::optional<double> cpu_percent_between(const CpuTimes& before, const CpuTimes& after);

// Percent of MemTotal not available (MemAvailable, else free + buffers +
// cached). Throws MetricsParseError.
double parse_mem_percent(std::string_view text);

// The whole file; throws MetricsSourceUnavailable naming it.
std::string read_proc_file(const std::string& path);

}  // namespace pet::monitors
