#include "pet/base/file_signature.h"

#include <sys/stat.h>

namespace pet {

std::optional<FileSignature> file_signature(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileSignature{
        static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec,
        static_cast<std::int64_t>(info.st_size)};
}

}  // namespace pet
