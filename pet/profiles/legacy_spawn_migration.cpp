#include "pet/profiles/legacy_spawn_migration.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pet/base/config_write_lock.h"
#include "pet/base/logging.h"
#include "pet/platform/process_liveness.h"
#include "pet/profiles/slot_identity.h"

namespace pet {
namespace fs = std::filesystem;

namespace {

bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

void write_done_marker(const fs::path& dir) {
    try {
        atomic_write_text(dir / MIGRATION_DONE_MARKER, "done\n");
    } catch (const ConfigWriteError&) {
        // The migration simply runs again.
    }
}

// A running old-style pet would have its files moved away under it.
bool live_pet_announced(const fs::path& dir, const PidAliveFunction& pid_alive_fn) {
    for (const fs::path& marker : list_runtime_marker_files(dir)) {
        const JsonDictRead read = read_json_dict(marker);
        if (!read.ok()) {
            continue;
        }
        const auto pid = read.data->find("pid");
        if (pid == read.data->end() || !pid->is_number_integer() || *pid == 0) {
            continue;
        }
        const long long value = pid->get<long long>();
        if (pid_alive_fn ? pid_alive_fn(value) : platform::pid_alive(value)) {
            log::warning("检测到正在运行的桌宠进程 (PID: " + std::to_string(value) +
                         ")，跳过旧 spawn 迁移");
            return true;
        }
    }
    return false;
}

struct LegacyUnit {
    fs::path config;    // config-spawn….json
    fs::path sessions;  // sessions-spawn… (may not exist)
};

// Oldest first; a file that vanished counts as time 0.
std::vector<LegacyUnit> legacy_units(const fs::path& dir) {
    std::vector<std::pair<fs::file_time_type, LegacyUnit>> found;
    std::error_code error;
    for (fs::directory_iterator it(dir, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("config-spawn") || !name.ends_with(".json")) {
            continue;
        }
        const std::string stem = name.substr(7, name.size() - 7 - 5);  // "spawn…"
        std::error_code time_error;
        auto time = fs::last_write_time(it->path(), time_error);
        if (time_error) {
            time = fs::file_time_type::min();
        }
        found.push_back({time, LegacyUnit{it->path(), dir / ("sessions-" + stem)}});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.config < b.second.config;
    });
    std::vector<LegacyUnit> units;
    for (auto& entry : found) {
        units.push_back(std::move(entry.second));
    }
    return units;
}

// From `first` upward, the first slot whose profile and sessions folder are
// both free; nothing when every slot up to SLOT_MAX is taken (a profile
// outside the slot range could never be loaded).
std::optional<int> free_slot(const fs::path& dir, int first) {
    for (int slot = first; slot <= SLOT_MAX; ++slot) {
        if (!path_exists(get_config_path_for_slot(dir, slot)) &&
            !path_exists(get_sessions_dir_for_slot(dir, slot))) {
            return slot;
        }
    }
    return std::nullopt;
}

// Where one half of a unit currently is.
enum class Place { Old, Staging, Target };

struct UnitMove {
    const MoveFunction& move;
    fs::path old_path, staged, target;
    Place place = Place::Old;

    void to_staging() {
        move(old_path, staged);
        place = Place::Staging;
    }
    void to_target() {
        move(staged, target);
        place = Place::Target;
    }
    void roll_back() {
        if (place == Place::Old) {
            return;
        }
        const fs::path& from = place == Place::Target ? target : staged;
        try {
            move(from, old_path);
            place = Place::Old;
        } catch (const std::exception& e) {
            log::error("回滚迁移单元失败: " + from.string() + " (" + e.what() + ")");
        }
    }
};

bool migrate_unit(const fs::path& dir, const fs::path& staging, const LegacyUnit& unit, int slot,
                  const MoveFunction& move) {
    UnitMove config{move, unit.config, staging / get_config_path_for_slot(dir, slot).filename(),
                    get_config_path_for_slot(dir, slot)};
    UnitMove sessions{move, unit.sessions,
                      staging / get_sessions_dir_for_slot(dir, slot).filename(),
                      get_sessions_dir_for_slot(dir, slot)};
    std::error_code error;
    const bool has_sessions = fs::is_directory(unit.sessions, error);
    try {
        config.to_staging();
        if (has_sessions) {
            sessions.to_staging();
        }
        config.to_target();
        if (has_sessions) {
            sessions.to_target();
        }
        return true;
    } catch (const std::exception& e) {
        log::error("迁移单元失败: " + unit.config.string() + " -> slot-" + std::to_string(slot) +
                   " (" + e.what() + ")");
        config.roll_back();
        sessions.roll_back();
        return false;
    }
}

}  // namespace

bool recover_migration_staging(const fs::path& dir, const MoveFunction& move) {
    const fs::path staging = dir / MIGRATION_STAGING_DIR;
    std::error_code error;
    std::vector<fs::path> items;
    for (fs::directory_iterator it(staging, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        items.push_back(it->path());
    }
    for (const fs::path& item : items) {
        const fs::path target = dir / item.filename();
        if (path_exists(target)) {
            log::warning("恢复 staging 时目标已存在，保留残留: " + item.string());
            continue;
        }
        try {
            move(item, target);
        } catch (const std::exception& e) {
            log::warning("恢复 staging 文件失败: " + item.string() + " -> " + target.string() +
                         " (" + e.what() + ")");
        }
    }
    fs::remove(staging, error);  // only succeeds when nothing was left behind
    return !path_exists(staging);
}

bool migrate_legacy_spawns(const fs::path& dir, const MoveFunction& move,
                           const PidAliveFunction& pid_alive_fn) {
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
        return true;
    }
    const fs::path staging = dir / MIGRATION_STAGING_DIR;
    if (path_exists(staging) && !recover_migration_staging(dir, move)) {
        return false;
    }
    if (path_exists(dir / MIGRATION_DONE_MARKER)) {
        return true;
    }
    const std::vector<LegacyUnit> units = legacy_units(dir);
    if (units.empty()) {
        write_done_marker(dir);
        return true;
    }
    if (live_pet_announced(dir, pid_alive_fn)) {
        return false;
    }
    fs::create_directories(staging, error);
    bool all_ok = true;
    int next_slot = 1;
    for (const LegacyUnit& unit : units) {
        const JsonDictRead read = read_json_dict(unit.config);
        if (read.status == JsonReadStatus::Corrupt || read.status == JsonReadStatus::Unreadable) {
            log::warning("旧 spawn 配置损坏，跳过迁移: " + unit.config.string() + " (" +
                         status_word(read.status) + ")");
            continue;
        }
        const auto slot = free_slot(dir, next_slot);
        if (!slot) {
            log::error("迁移单元失败: " + unit.config.string() + " -> slot-" +
                       std::to_string(SLOT_MAX + 1) + " (没有空闲槽位)");
            all_ok = false;
            continue;
        }
        if (migrate_unit(dir, staging, unit, *slot, move)) {
            next_slot = *slot + 1;
        } else {
            all_ok = false;
        }
    }
    // Only an empty staging folder goes: a unit whose rollback failed still
    // has its files there, and the next start's recovery puts them in place.
    fs::remove(staging, error);
    if (all_ok) {
        write_done_marker(dir);
    }
    return all_ok;
}

}  // namespace pet
