// What a running process was started with, read from /proc/<pid>/cmdline.
// Nothing for a process that is gone, whose arguments cannot be read
// (another user's, hidden) or that shows none (a kernel thread, a zombie).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pet::platform {

// The arguments one by one, as the process received them.
std::optional<std::vector<std::string>> process_arguments(
    long long pid, const std::filesystem::path& proc_root = "/proc");

// The arguments joined by blanks, bytes that are not UTF-8 replaced, the
// ends trimmed: for people to read, not to parse.
std::optional<std::string> process_command_line(long long pid,
                                                const std::filesystem::path& proc_root = "/proc");

}  // namespace pet::platform
