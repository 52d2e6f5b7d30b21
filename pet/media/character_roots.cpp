#include "pet/media/character_roots.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "pet/base/data_dir.h"
#include "pet/base/path_checks.h"
#include "pet/base/program_assets.h"
#include "pet/base/text_chars.h"
#include "pet/media/install_journal.h"

namespace pet::media {
namespace fs = std::filesystem;

namespace {

long long version_piece(std::string_view raw) {
    const std::string text = text::trimmed(raw);
    std::string_view piece = text;
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size()) {
        return 0;
    }
    return value;
}

}  // namespace

fs::path characters_dir() {
    return program_assets_dir() / "characters";
}

fs::path character_video_dir(std::string_view id) {
    return characters_dir() / fs::path(std::string(id)) / "videos";
}

fs::path characters_gif_dir() {
    return program_assets_dir() / "characters_gif";
}

fs::path character_gif_video_dir(std::string_view id) {
    return characters_gif_dir() / fs::path(std::string(id)) / "videos";
}

fs::path user_characters_dir() {
    // The base honours XDG_CONFIG_HOME on every call, so a pet started with
    // another XDG_CONFIG_HOME finds its characters there.
    return default_base() / app_folder_name() / "characters";
}

std::vector<fs::path> external_character_dirs() {
    std::vector<fs::path> roots;
    if (running_from_build_tree()) {
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        roots.push_back((ec ? fs::path(".") : cwd) / "characters");
    } else {
        roots.push_back(executable_path().parent_path() / "characters");
    }
    roots.push_back(user_characters_dir());
    if (app_folder_name() != SHARED_APP_DIR_NAME) {
        roots.push_back(default_base() / SHARED_APP_DIR_NAME / "characters");
    }
    return roots;
}

std::array<long long, 4> pack_version_key(std::string_view directory_name) {
    std::array<long long, 4> key{0, 0, 0, 0};
    const std::string_view version = directory_name.substr(0, directory_name.find('-'));
    std::size_t start = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto dot = version.find('.', start);
        key[i] = version_piece(version.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return key;
}

bool pack_version_less(const fs::path& a, const fs::path& b) {
    const std::string name_a = a.filename().string();
    const std::string name_b = b.filename().string();
    const auto key_a = pack_version_key(name_a);
    const auto key_b = pack_version_key(name_b);
    if (key_a != key_b) {
        return key_a < key_b;
    }
    return name_a < name_b;
}

std::vector<fs::path> character_pack_pending_dirs(std::string_view id) {
    std::vector<fs::path> pending;
    for (const fs::path& root : external_character_dirs()) {
        const fs::path folder = root / fs::path(std::string(id));
        if (!is_dir(folder)) {
            continue;
        }
        std::vector<fs::path> candidates{folder};
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (is_dir(it->path())) {
                candidates.push_back(it->path());
            }
        }
        if (ec) {
            continue;  // a root whose listing fails is skipped
        }
        for (const fs::path& dir : candidates) {
            if (is_file(dir / JOURNAL_NAME)) {
                pending.push_back(dir);
            }
        }
    }
    std::sort(pending.begin(), pending.end(),
              [](const fs::path& a, const fs::path& b) { return pack_version_less(b, a); });
    return pending;
}

}  // namespace pet::media
