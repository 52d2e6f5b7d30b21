#include "pet/monitors/proc_readings.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace pet::monitors {

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<double> numbers_of(std::string_view text) {
    std::vector<double> numbers;
    std::istringstream stream{std::string(text)};
    std::string word;
    while (stream >> word) {
        double value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc() || end != word.data() + word.size()) {
            break;
        }
        numbers.push_back(value);
    }
    return numbers;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::pair<double, double>> parse_net_dev(std::string_view text) {
    double received = 0;
    double sent = 0;
    bool any = false;
    for (std::string_view line : lines_of(text)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view name = trimmed(line.substr(0, colon));
        const std::vector<double> fields = numbers_of(line.substr(colon + 1));
        // Receive: bytes and seven more columns; transmit starts at the ninth.
        if (name.empty() || fields.size() < 9) {
            continue;
        }
        any = true;
        if (name == "lo") {
            continue;
        }
        received += fields[0];
        sent += fields[8];
    }
    if (!any) {
        return std::nullopt;
    }
    return std::make_pair(received, sent);
}

CpuTimes parse_cpu_times(std::string_view text) {
    for (std::string_view line : lines_of(text)) {
        if (line.substr(0, 4) != "cpu ") {
            continue;
        }
        const std::vector<double> fields = numbers_of(line.substr(4));
        if (fields.size() < 4) {
            break;
        }
        CpuTimes times;
        // user nice system idle iowait irq softirq steal (guest is in user).
        for (std::size_t i = 0; i < fields.size() && i < 8; ++i) {
            times.total += fields[i];
            if (i != 3 && i != 4) {
                times.busy += fields[i];
            }
        }
        return times;
    }
    throw MetricsParseError("/proc/stat 没有 cpu 汇总行");
}

std::optional<double> cpu_percent_between(const CpuTimes& before, const CpuTimes& after) {
    const double total = after.total - before.total;
    if (total <= 0) {
        return std::nullopt;
    }
    const double busy = std::clamp(after.busy - before.busy, 0.0, total);
    return 100.0 * busy / total;
}

double parse_mem_percent(std::string_view text) {
    std::map<std::string, double, std::less<>> kib;
    for (std::string_view line : lines_of(text)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::vector<double> fields = numbers_of(line.substr(colon + 1));
        if (!fields.empty()) {
            kib[std::string(trimmed(line.substr(0, colon)))] = fields[0];
        }
    }
    const auto value = [&kib](const char* key) -> std::optional<double> {
        const auto found = kib.find(key);
        return found == kib.end() ? std::nullopt : std::optional<double>(found->second);
    };
    const std::optional<double> total = value("MemTotal");
    if (!total || *total <= 0) {
        throw MetricsParseError("/proc/meminfo 没有有效的 MemTotal");
    }
    std::optional<double> available = value("MemAvailable");
    if (!available) {
        const auto free = value("MemFree");
        if (!free) {
            throw MetricsParseError("/proc/meminfo 没有 MemAvailable 或 MemFree");
        }
        available = *free + value("Buffers").value_or(0) + value("Cached").value_or(0);
    }
    const double used = std::clamp(*total - *available, 0.0, *total);
    return 100.0 * used / *total;
}

std::string read_proc_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw MetricsSourceUnavailable("系统指标来源不可用：无法打开 " + path);
    }
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) {
        throw MetricsSourceUnavailable("系统指标来源不可用：读取 " + path + " 失败");
    }
    return content.str();
}

}  // namespace pet::monitors
