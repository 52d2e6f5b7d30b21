#include "pet/media/media_file_key.h"

#include <algorithm>
#include <cctype>

#include <sys/stat.h>

namespace pet::media {

std::optional<std::string> ffr_share_key(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    const long long mtime_ns =
        static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return path.string() + "|" + std::to_string(mtime_ns) + "|" +
           std::to_string(static_cast<long long>(info.st_size));
}

std::string media_meta_key(const std::filesystem::path& path) {
    return ffr_share_key(path).value_or(path.string());
}

std::string meta_key_source_path(const std::string& key) {
    const auto all_digits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(),
                                            [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    const auto last = key.rfind('|');
    if (last == std::string::npos || last == 0) {
        return key;
    }
    const auto middle = key.rfind('|', last - 1);
    if (middle == std::string::npos) {
        return key;
    }
    const std::string_view view(key);
    if (all_digits(view.substr(last + 1)) &&
        all_digits(view.substr(middle + 1, last - middle - 1))) {
        return key.substr(0, middle);
    }
    return key;
}

}  // namespace pet::media
