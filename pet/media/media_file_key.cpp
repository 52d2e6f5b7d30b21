#include "pet/media/media_file_key.h"

#include <algorithm>
#include <cctype>

#include "pet/base/file_signature.h"

namespace pet::media {

std::optional<std::string> ffr_share_key(const std::filesystem::path& path) {
    const auto signature = file_signature(path);
    if (!signature) {
        return std::nullopt;
    }
    return path.string() + "|" + std::to_string(signature->mtime_ns) + "|" +
           std::to_string(signature->size);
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
