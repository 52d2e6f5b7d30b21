#include "pet/config/legacy_data_folder.h"

#include <unistd.h>

#include <string>

#include "pet/base/data_dir.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"

namespace fs = std::filesystem;

namespace pet {

namespace {

// The temporary name a copy is written under before it takes its place.
fs::path copy_temp_path(const fs::path& target) {
    return target.parent_path() /
           (target.filename().string() + "." + std::to_string(::getpid()) + ".legacy.tmp");
}

// Copies contents and access/modification times into `target` through a
// temporary file and one step, so `target` is either the old file or a
// whole copy. Without `replace` an existing target is left alone (another
// process got there first) and the call throws. Throws
// std::filesystem::filesystem_error.
void copy_file_whole(const fs::path& source, const fs::path& target, bool replace) {
    const fs::path temp = copy_temp_path(target);
    fs::remove(temp);  // a stale one left by a crashed run with the same pid
    try {
        copy_with_times(source, temp);
        if (replace) {
            fs::rename(temp, target);
        } else {
            fs::create_hard_link(temp, target);
            fs::remove(temp);
        }
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw;
    }
}

// Copies the tree under `source` into `target`, merging with what is there.
void copy_tree(const fs::path& source, const fs::path& target) {
    fs::create_directories(target);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
        const fs::path destination = target / fs::relative(entry.path(), source);
        if (entry.is_directory()) {
            fs::create_directories(destination);
        } else if (entry.is_regular_file()) {
            copy_file_whole(entry.path(), destination, true);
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
        copy_file_whole(legacy_config, config_path, false);
        return true;
    } catch (const std::exception& error) {
        log::debug(std::string("旧数据目录迁移未完成: ") + error.what());
        return false;
    }
}

}  // namespace pet
