#include "pet/platform/process_table.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace pet::platform {
namespace fs = std::filesystem;

namespace {

std::optional<long long> whole_number(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

ProcessEntry read_entry(const fs::path& dir, long long pid) {
    ProcessEntry entry;
    entry.pid = pid;
    std::ifstream status(dir / "status");
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "Name:") {
            // The short name may hold blanks; the rest of the line is it.
            const auto at = line.find_first_not_of(" \t", key.size());
            entry.name = at == std::string::npos ? std::string() : line.substr(at);
        } else if (key == "PPid:") {
            fields >> entry.parent_pid;
        } else if (key == "VmRSS:") {
            std::int64_t kib = -1;
            if (fields >> kib) {
                entry.resident_bytes = kib * 1024;
            }
        }
    }
    // Kernel threads have no resident set of their own.
    if (status.eof() && entry.resident_bytes < 0 && !entry.name.empty()) {
        entry.resident_bytes = 0;
    }
    std::error_code error;
    const fs::path program = fs::read_symlink(dir / "exe", error);
    if (!error && !program.empty()) {
        std::string base = program.filename().string();
        constexpr std::string_view DELETED = " (deleted)";
        if (base.ends_with(DELETED)) {
            base.resize(base.size() - DELETED.size());
        }
        entry.name = base;
    }
    return entry;
}

}  // namespace

std::vector<ProcessEntry> list_processes(const fs::path& proc_root) {
    std::vector<ProcessEntry> processes;
    std::error_code error;
    for (fs::directory_iterator it(proc_root, error), end; !error && it != end;
         it.increment(error)) {
        const auto pid = whole_number(it->path().filename().string());
        if (!pid || *pid <= 0) {
            continue;
        }
        processes.push_back(read_entry(it->path(), *pid));
    }
    std::sort(processes.begin(), processes.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return processes;
}

std::set<long long> descendants_of(const std::vector<ProcessEntry>& processes, long long pid) {
    std::multimap<long long, long long> children;
    for (const ProcessEntry& entry : processes) {
        children.emplace(entry.parent_pid, entry.pid);
    }
    std::set<long long> found;
    std::vector<long long> pending{pid};
    while (!pending.empty()) {
        const long long parent = pending.back();
        pending.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            if (it->second != pid && found.insert(it->second).second) {
                pending.push_back(it->second);
            }
        }
    }
    return found;
}

}  // namespace pet::platform
