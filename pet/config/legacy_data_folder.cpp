#include "pet/config/legacy_data_folder.h"

#include <string>

#include "pet/base/data_dir.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"

namespace fs = std::filesystem;

namespace pet {

namespace {

// Copies the tree under `source` into `target`, merging with what is there.
void copy_tree(const fs::path& source, const fs::path& target) {
    fs::create_directories(target);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
        const fs::path destination = target / fs::relative(entry.path(), source);
        if (entry.is_directory()) {
            fs::create_directories(destination);
        } else if (entry.is_regular_file()) {
            copy_into_place(entry.path(), destination, ExistingTarget::Replace);
        }
    }
}

}  // namespace

bool migrate_legacy_data_folder(const fs::path& base, const fs::path& dir,
                                const fs::path& config_path, std::string_view app_dir_name) {
    if (app_dir_name == SHARED_APP_DIR_NAME) {
        return false;
    }
    try {
        const fs::path legacy = base / SHARED_APP_DIR_NAME;
        const fs::path legacy_config = legacy / "config.json";
        if (fs::exists(config_path) || !fs::is_regular_file(legacy_config)) {
            return false;
        }
        fs::create_directories(dir);
        if (fs::is_directory(legacy / "sessions")) {
            copy_tree(legacy / "sessions", dir / "sessions");
        }
        // Never over a config.json that another process put there first.
        copy_into_place(legacy_config, config_path, ExistingTarget::Keep);
        return true;
    } catch (const std::exception& error) {
        log::debug(std::string("旧数据目录迁移未完成: ") + error.what());
        return false;
    }
}

}  // namespace pet
