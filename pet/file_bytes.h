// Reads a whole small file and tells a missing file apart from one that
// exists but cannot be read (a directory in its place, no permission, an
// I/O error): callers treat the first as empty and must leave the second
// untouched.
#pragma once

#include <filesystem>
#include <string>

namespace pet {

struct FileBytes {
    enum class Status { Ok, Missing, Unreadable };
    Status status = Status::Missing;
    std::string bytes;
    std::string error;  // the system's text for Unreadable
};

FileBytes read_file_bytes(const std::filesystem::path& path);

}  // namespace pet
