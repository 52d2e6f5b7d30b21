#include "pet/base/program_assets.h"

#include <string>
#include <system_error>
#include <utility>

#include "pet/base/path_checks.h"

namespace pet {
namespace fs = std::filesystem;

fs::path executable_path() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

bool running_from_build_tree() {
    const std::string exe = executable_path().string();
    const std::string build = PET_BINARY_DIR;
    return !build.empty() && exe.size() > build.size() &&
           exe.compare(0, build.size(), build) == 0 && exe[build.size()] == '/';
}

fs::path program_data_folder(std::string_view name) {
    if (running_from_build_tree()) {
        return program_source_root() / name;
    }
    const fs::path exe_dir = executable_path().parent_path();
    if (is_dir(exe_dir / name)) {
        return exe_dir / name;
    }
    return exe_dir.parent_path() / "share" / "kyv-pet" / name;
}

fs::path program_assets_dir() {
    return program_data_folder("assets");
}

fs::path program_source_root() {
    return PET_SOURCE_DIR;
}

std::optional<fs::path> builtin_sound_in(const fs::path& assets, std::string_view sound_id) {
    static constexpr std::pair<std::string_view, std::string_view> FILES[] = {
        {"builtin:agent-start", "sounds/agent/start.wav"},
        {"builtin:agent-done", "sounds/agent/done.wav"},
        {"builtin:agent-error", "sounds/agent/error.wav"},
        {"builtin:default", "sounds/click.wav"},
    };
    for (const auto& [id, file] : FILES) {
        if (id == sound_id) {
            fs::path path = assets / file;
            if (is_file(path)) {
                return path;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> resolve_builtin_sound(std::string_view sound_id) {
    return builtin_sound_in(program_assets_dir(), sound_id);
}

}  // namespace pet
