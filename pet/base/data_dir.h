// Where the per-user data lives: `_default_base` joined with `APP_DIR_NAME`.
// Every part of the program derives its folders and files from these two.
#pragma once

#include <filesystem>
#include <string>

namespace pet {

// The shared name of builds without a variant, and of the legacy folder.
inline constexpr const char* SHARED_APP_DIR_NAME = "kyv-pet-standalone";

// "kyv-pet-standalone-" + VARIANT, or the shared name when the variant is
// blank. Computed once per process.
const std::string& app_folder_name();

// Name for a given variant (the rule behind APP_DIR_NAME, for tests).
std::string app_dir_name_for_variant(std::string_view variant);

// $XDG_CONFIG_HOME when set and non-empty, else ~/.config. Read on every
// call so that tests can point it elsewhere.
std::filesystem::path default_base();

// default_base() / app_folder_name().
std::filesystem::path data_dir();

}  // namespace pet
