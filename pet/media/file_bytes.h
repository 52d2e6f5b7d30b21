// Reading a whole small file with the system's reason on failure.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace pet::media {

struct FileBytes {
    std::optional<std::string> bytes;  // the content when read
    std::string error;                 // the system's error text otherwise
    int error_number = 0;              // errno of the failure (0 when read)
};

// Reads at most `max_bytes`; a larger file is a failure (EFBIG), so a huge
// or endless file is never pulled into memory.
FileBytes read_file_bytes(const std::filesystem::path& path,
                          std::size_t max_bytes = 64u * 1024 * 1024);

}  // namespace pet::media
