// Reads a whole small file and tells a missing file apart from one that
// exists but cannot be read (a directory in its place, no permission, an
// I/O error, more than the caller's cap): callers treat the first as empty
// and must leave the second untouched.
//
// Only regular files are read. A FIFO would block the reader until some
// writer appears, and a device such as /dev/zero never ends; both (and a
// link to them) are Unreadable without being opened.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace pet {

struct FileBytes {
    enum class Status { Ok, Missing, Unreadable };
    Status status = Status::Missing;
    std::string bytes;
    std::string error;     // the system's text for Missing and Unreadable
    int error_number = 0;  // its errno; 0 for a file that is not a regular file

    bool ok() const { return status == Status::Ok; }
};

// A cap for readers with no tighter bound of their own, so that a huge or
// endless file is never pulled into memory. Far above any state file.
inline constexpr std::size_t LARGE_FILE_CAP_BYTES = 64u * 1024 * 1024;

// The look read_file_bytes takes before it opens anything, for callers
// that hand a user-named path to a reader of their own (an image decoder
// opens a FIFO and waits for a writer for good): Ok, with no bytes, when
// `path` is a regular file (links followed) of at most `max_bytes`; else
// Missing or Unreadable as read_file_bytes would say. Nothing is opened.
FileBytes check_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// A file longer than `max_bytes` is Unreadable (EFBIG).
FileBytes read_file_bytes(const std::filesystem::path& path,
                          std::size_t max_bytes = LARGE_FILE_CAP_BYTES);

}  // namespace pet
