// The program's own read-only data folder and where the executable runs
// from, which tells a run from the build tree apart from an installed one.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace pet {

// The running executable (empty when /proc does not tell).
std::filesystem::path executable_path();

// True when the executable sits in the build tree it was built in: then
// the program runs "from source", with assets from the source tree.
bool running_from_build_tree();

// The program's own read-only data folder ("assets"): beside the executable
// or under ../share/kyv-pet in an installed build, the source tree's
// "assets" when the executable runs from its build tree.
std::filesystem::path program_assets_dir();

// A folder of shipped data found the same way as "assets" (`name` beside
// it): the integrations handed to other programs live in "integrations".
std::filesystem::path program_data_folder(std::string_view name);

// The source tree the program was built from (it may be gone on a machine
// the program was installed on).
std::filesystem::path program_source_root();

// The file of a built-in sound id: "builtin:agent-start", "builtin:agent-done"
// and "builtin:agent-error" are the agent link's sounds, "builtin:default"
// the default click sound. Nothing for an unknown id or a missing file.
std::optional<std::filesystem::path> resolve_builtin_sound(std::string_view sound_id);
// The same under another assets folder.
std::optional<std::filesystem::path> builtin_sound_in(const std::filesystem::path& assets,
                                                      std::string_view sound_id);

}  // namespace pet
