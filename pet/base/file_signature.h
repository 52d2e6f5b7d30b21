// What tells one version of a file from the next without reading it: its
// identity number, modification time and size. The identity number sees an
// equal-size rewrite within one clock tick that time and size alone miss.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace pet {

struct FileSignature {
    std::uint64_t inode = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t size = 0;
    bool operator==(const FileSignature&) const = default;
};

// Nothing when the file cannot be examined.
std::optional<FileSignature> file_signature(const std::filesystem::path& path);

}  // namespace pet
