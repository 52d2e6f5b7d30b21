// The processes of this system as /proc shows them: id, parent, program
// name and resident memory. Read without privileges: a process whose
// details are hidden (another user's) still appears, with what could be
// read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pet::platform {

struct ProcessEntry {
    long long pid = 0;
    long long parent_pid = 0;
    // The base name of the program file; the kernel's short command name
    // when the file cannot be read; empty when neither can.
    std::string name;
    // Resident set size; -1 when it could not be read.
    std::int64_t resident_bytes = -1;
};

// Every process of `proc_root` (normally /proc), in ascending pid order.
std::vector<ProcessEntry> list_processes(const std::filesystem::path& proc_root = "/proc");

// Every descendant of `pid` among `processes`, the process itself not
// included.
std::set<long long> descendants_of(const std::vector<ProcessEntry>& processes, long long pid);

}  // namespace pet::platform
