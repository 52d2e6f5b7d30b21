// Reads a whole small file and tells a missing file apart from one that
// exists but cannot be read (a directory in its place, no permission, an
// I/O error, more than the caller's cap): callers treat the first as empty
// and must leave the second untouched.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

namespace pet {

struct FileBytes {
    enum class Status { Ok, Missing, Unreadable };
    Status status = Status::Missing;
    std::string bytes;
    std::string error;  // the system's text for Unreadable

    bool ok() const { return status == Status::Ok; }
};

// A cap for readers with no tighter bound of their own, so that a huge or
// endless file is never pulled into memory.
inline constexpr std::size_t LARGE_FILE_CAP_BYTES = 64u * 1024 * 1024;

// A file longer than `max_bytes` is Unreadable (EFBIG).
FileBytes read_file_bytes(const std::filesystem::path& path,
                          std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

}  // namespace pet
