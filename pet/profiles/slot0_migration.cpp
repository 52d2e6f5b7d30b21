#include "pet/profiles/slot0_migration.h"

#include <chrono>
#include <regex>

#include <unistd.h>

#include "pet/base/config_write_lock.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/base/state_file_backups.h"
#include "pet/config_schema/config_cleaning.h"
#include "pet/profiles/slot_key_sets.h"
#include "pet/profiles/slot_profile_store.h"

namespace pet {
namespace fs = std::filesystem;
using json::Json;

namespace {

std::string joined(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) {
        text += (text.empty() ? "" : ", ") + key;
    }
    return text;
}

fs::path recovery_copy_path(const fs::path& source) {
    const auto epoch_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    return source.parent_path() /
           (source.filename().string() + PROFILE_MIGRATION_RECOVERY_MARKER + "-" +
            std::to_string(epoch_ms) + "-" + std::to_string(::getpid()) + ".bak");
}

// Whether the backup holds exactly the source's current values of `keys`.
bool backup_holds_values(const fs::path& backup, const Json& source,
                         const std::vector<std::string>& keys) {
    const JsonDictRead read = read_json_dict(backup);
    if (!read.ok()) {
        return false;
    }
    return std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
        const auto found = read.data->find(key);
        return found != read.data->end() && *found == source.at(key);
    });
}

bool is_slot_profile_name(const std::string& name) {
    static const std::regex pattern("config-slot-[0-9]+\\.json");
    return std::regex_match(name, pattern);
}

}  // namespace

std::string_view status_text(Slot0MigrationStatus status) {
    switch (status) {
        case Slot0MigrationStatus::Created:
            return "created";
        case Slot0MigrationStatus::AlreadyExists:
            return "already-exists";
        case Slot0MigrationStatus::NoSource:
            return "no-source";
        case Slot0MigrationStatus::SourceCorrupt:
            return "source-corrupt";
        case Slot0MigrationStatus::SourceUnreadable:
            return "source-unreadable";
        case Slot0MigrationStatus::TargetCorrupt:
            return "target-corrupt";
        case Slot0MigrationStatus::RefusedSlotSource:
            return "refused-slot-source";
        case Slot0MigrationStatus::BackupInvalid:
            return "backup-invalid";
        case Slot0MigrationStatus::BackupFailed:
            return "backup-failed";
        case Slot0MigrationStatus::LockTimeout:
            return "lock-timeout";
        case Slot0MigrationStatus::LockUnavailable:
            return "lock-unavailable";
        case Slot0MigrationStatus::WriteFailed:
            return "write-failed";
    }
    return "unknown";
}

bool Slot0Migration::ok() const {
    return status == Slot0MigrationStatus::Created ||
           status == Slot0MigrationStatus::AlreadyExists ||
           status == Slot0MigrationStatus::NoSource;
}

bool Slot0Migration::slot_only_problem() const {
    return status == Slot0MigrationStatus::TargetCorrupt;
}

std::string Slot0Migration::to_text() const {
    return "Slot0Migration(" + std::string(status_text(status)) + ", reason='" + reason + "')";
}

std::string Slot0Migration::user_text() const {
    std::string file = source_path.string();
    std::string problem;
    std::string action;
    switch (status) {
        case Slot0MigrationStatus::SourceCorrupt:
            problem = "内容已损坏（不是有效的 JSON 对象），无法读取";
            action = "用文本编辑器修正它，或把它改名移走（桌宠随后以默认设置启动），再重新启动桌宠";
            break;
        case Slot0MigrationStatus::SourceUnreadable:
            problem = "无法读取（权限不足或磁盘出错）";
            action = "检查这个文件的读取权限，再重新启动桌宠";
            break;
        case Slot0MigrationStatus::TargetCorrupt:
            file = profile_path.string();
            problem = "主桌宠的档案已损坏，无法读取";
            action = "用文本编辑器修正它，或把它改名移走，再重新启动桌宠";
            break;
        case Slot0MigrationStatus::BackupInvalid:
            file = source_path.string() + PROFILE_MIGRATION_BACKUP_SUFFIX;
            problem = "备份位置上已有一个与当前配置不符的文件，桌宠不会覆盖它";
            action = "确认不再需要后把它改名移走，再重新启动桌宠";
            break;
        case Slot0MigrationStatus::BackupFailed:
        case Slot0MigrationStatus::WriteFailed:
            problem = "备份或写入失败，配置没有改动";
            action = "检查所在文件夹的剩余空间和写入权限，再重新启动桌宠";
            break;
        case Slot0MigrationStatus::LockTimeout:
        case Slot0MigrationStatus::LockUnavailable:
            file = source_path.parent_path().string();
            problem = "配置文件夹正被另一个程序（桌宠或设置窗口）占用";
            action = "关闭其他桌宠和设置窗口，再重新启动桌宠";
            break;
        default:
            problem = reason;
            action = "检查这个文件后重新启动桌宠";
            break;
    }
    return "文件：" + file + "\n问题：" + problem + "\n处理：" + action;
}

const std::vector<std::string>& slot0_migration_keys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> result(position_keys().begin(), position_keys().end());
        result.insert(result.end(), per_pet_preference_keys().begin(),
                      per_pet_preference_keys().end());
        return result;
    }();
    return keys;
}

Slot0Migration migrate_slot0_profile(const fs::path& dir, const std::optional<fs::path>& source,
                                     const LockWait& wait) {
    Slot0Migration result;
    result.profile_path = slot_profile_path(dir, 0);
    result.source_path = source.value_or(global_config_path(dir));
    const auto stop = [&](Slot0MigrationStatus status, std::string reason) {
        result.status = status;
        result.reason = std::move(reason);
        return result;
    };
    // Another pet's profile is never a source, and the target never its own.
    if (is_slot_profile_name(result.source_path.filename().string())) {
        return stop(Slot0MigrationStatus::RefusedSlotSource,
                    "迁移源不得是槽档案（--slot N 的全局配置就是别宠档案；--slot 0 时源即目标）");
    }
    try {
        config_write_lock lock(result.profile_path.parent_path(), wait.timeout, wait.poll);
        const JsonDictRead target = read_json_dict(result.profile_path);
        const bool target_existed = target.status != JsonReadStatus::Missing;
        if (target_existed && !target.ok()) {
            return stop(Slot0MigrationStatus::TargetCorrupt, "slot0 档案不可信：不覆盖、不清源");
        }
        const JsonDictRead read = read_json_dict(result.source_path);
        if (read.status == JsonReadStatus::Missing) {
            return stop(Slot0MigrationStatus::NoSource, "全局配置不存在");
        }
        if (!read.ok()) {
            return stop(read.status == JsonReadStatus::Unreadable
                            ? Slot0MigrationStatus::SourceUnreadable
                            : Slot0MigrationStatus::SourceCorrupt,
                        "全局配置读取状态 " + status_word(read.status) + "：不写目标");
        }
        const Json& config = *read.data;
        std::vector<std::string> keys;
        for (const std::string& key : slot0_migration_keys()) {
            if (config.contains(key)) {
                keys.push_back(key);
            }
        }
        if (keys.empty()) {
            return stop(target_existed ? Slot0MigrationStatus::AlreadyExists
                                       : Slot0MigrationStatus::NoSource,
                        "全局配置里没有任何每宠键，无需迁移");
        }

        const fs::path backup =
            result.source_path.parent_path() /
            (result.source_path.filename().string() + PROFILE_MIGRATION_BACKUP_SUFFIX);
        const auto holds_keys = [&keys](const fs::path& existing) {
            const JsonDictRead found = read_json_dict(existing);
            return found.ok() && std::all_of(keys.begin(), keys.end(), [&](const auto& key) {
                       return found.data->contains(key);
                   });
        };
        switch (backup_if_absent(result.source_path, backup, holds_keys)) {
            case BackupOutcome::Ok:
                result.backup_path = backup;
                break;
            case BackupOutcome::Invalid:
                return stop(Slot0MigrationStatus::BackupInvalid,
                            "备份路径上的既有文件不是迁移前的全局配置（不覆盖、不迁移）");
            case BackupOutcome::Failed:
                return stop(Slot0MigrationStatus::BackupFailed,
                            "备份全局配置失败：中止迁移，不写档案");
        }

        if (target_existed) {
            result.retained_keys = keys;
            if (!backup_holds_values(backup, config, keys)) {
                // The canonical backup belongs to an earlier snapshot: keep the
                // values about to be stripped in a copy of their own.
                const fs::path recovery = recovery_copy_path(result.source_path);
                if (!safe_copy(result.source_path, recovery)) {
                    return stop(Slot0MigrationStatus::BackupFailed,
                                "既有备份不含当前每宠值且恢复副本写不出：不清源、不写目标"
                                "（下次重跑即可收敛）");
                }
                result.recovery_path = recovery;
                log::warning(
                    "slot0 迁移：目标档案已存在（不覆盖）；源每宠键已清理，未采用的源值在"
                    "规范备份之外另存于 " +
                    recovery.string() + "（规范备份 " + backup.string() + " 未被覆盖）：" +
                    joined(keys));
            } else {
                log::warning(
                    "slot0 迁移：目标档案已存在（不覆盖）；源每宠键已清理，未采用的源值可"
                    "从备份取回 " +
                    backup.string() + "：" + joined(keys));
            }
        } else {
            Json profile = Json{{"version", PROFILE_FILE_VERSION}};
            const Json cleaned = config::normalize_pet_profile_snapshot(config);
            for (const auto& [key, value] : cleaned.items()) {
                profile[key] = value;
            }
            profile["user_customized"] = true;
            atomic_write_json(result.profile_path, profile);
            result.copied_keys = keys;
        }

        Json stripped = Json::object();
        for (const auto& [key, value] : config.items()) {
            if (!contains_key(per_pet_keys(), key) && !contains_key(slot_local_keys(), key) &&
                key != "click_sound_path") {
                stripped[key] = value;
            }
        }
        atomic_write_json(result.source_path, stripped);
    } catch (const ConfigWriteError& error) {
        return stop(status_of_write_error<Slot0MigrationStatus>(error), error.what());
    }

    if (!result.retained_keys.empty()) {
        const fs::path kept_in = result.recovery_path.value_or(*result.backup_path);
        return stop(Slot0MigrationStatus::AlreadyExists,
                    "备份已验证；目标档案已存在：不覆盖目标；源每宠键已清理，未采用的源值留存于 " +
                        kept_in.filename().string() + "（" + kept_in.string() + "）");
    }
    return stop(Slot0MigrationStatus::Created, "备份已验证、档案已建、源每宠键已清理");
}

}  // namespace pet
