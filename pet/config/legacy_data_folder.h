// One-time move of a variant build's data out of the shared legacy folder
// "kyv-pet-standalone": a build that names its own data directory after
// its variant starts with no configuration and copies the shared folder's
// `config.json` and `sessions` once.
#pragma once

#include <filesystem>
#include <string_view>

namespace pet {

// Copies <base>/kyv-pet-standalone/{sessions, config.json} into `dir` when
// `app_dir_name` is not the shared name, `config_path` does not exist and
// the shared folder holds a config.json. The sessions go first (merged into
// what is there, each file replaced whole) and config.json last, in one
// step that never replaces one already there: config.json is what marks
// the move as done, so a failure at any point leaves it absent and the
// next start copies again instead of leaving part of the chat history
// behind. File times are kept. Any file-system error ends the attempt
// quietly. Returns true when config.json was copied.
bool migrate_legacy_data_folder(const std::filesystem::path& base, const std::filesystem::path& dir,
                                const std::filesystem::path& config_path,
                                std::string_view app_dir_name);

}  // namespace pet
