#include "pet/profiles/active_pet_set.h"

#include <algorithm>

#include "pet/base/config_write_lock.h"
#include "pet/base/json_state_files.h"
#include "pet/base/json_whole_number.h"
#include "pet/base/logging.h"
#include "pet/base/state_file_backups.h"

namespace pet {
namespace fs = std::filesystem;
using json::Json;

namespace {

std::string dropped_text(const std::vector<Json>& dropped) {
    return json::dump_compact(Json(dropped));
}

// An untrusted file is "unreadable" when reading it failed, else "corrupt".
bool unreadable(const JsonDictRead& read) {
    return read.status == JsonReadStatus::Unreadable;
}

bool is_v1_backup(const fs::path& backup) {
    const JsonDictRead read = read_json_dict(backup);
    if (!read.ok()) {
        return false;
    }
    const auto version = read.data->find("version");
    const auto listed = read.data->find("slots");
    return version != read.data->end() && version->is_number_integer() && *version == 1 &&
           listed != read.data->end() && listed->is_array();
}

fs::path v1_backup_path(const fs::path& path) {
    return path.parent_path() / (path.filename().string() + ACTIVE_SET_V1_BACKUP_SUFFIX);
}

std::vector<int> with_zero_first(std::vector<int> listed) {
    if (std::find(listed.begin(), listed.end(), 0) == listed.end()) {
        listed.insert(listed.begin(), 0);
    }
    return listed;
}

std::vector<std::string> as_texts(const std::vector<int>& listed) {
    std::vector<std::string> texts;
    for (int slot : listed) {
        texts.push_back(std::to_string(slot));
    }
    return texts;
}

}  // namespace

std::string_view status_text(ActiveSetStatus status) {
    switch (status) {
        case ActiveSetStatus::Ok:
            return "ok";
        case ActiveSetStatus::Missing:
            return "missing";
        case ActiveSetStatus::MigratedV1:
            return "migrated-v1";
        case ActiveSetStatus::Corrupt:
            return "corrupt";
        case ActiveSetStatus::UnsupportedVersion:
            return "unsupported-version";
        case ActiveSetStatus::Unreadable:
            return "unreadable";
    }
    return "unknown";
}

fs::path active_set_path(const fs::path& dir) {
    return dir / ACTIVE_SET_FILENAME;
}

NormalizedSlots normalize_slots(const Json& entries, int max_slot) {
    NormalizedSlots result;
    if (!entries.is_array()) {
        return result;
    }
    for (const Json& entry : entries) {
        const auto number = json::whole_number_from_value(entry);
        if (!number || *number < SLOT_MIN || *number > max_slot) {
            result.dropped.push_back(entry);
            continue;
        }
        const int slot = static_cast<int>(*number);
        if (std::find(result.slot_list.begin(), result.slot_list.end(), slot) ==
            result.slot_list.end()) {
            result.slot_list.push_back(slot);
        }
    }
    return result;
}

int allocate_slot(const std::vector<int>& active_slots, int max_slot) {
    std::vector<bool> taken(std::size_t(std::max(max_slot, SLOT_MIN) + 1), false);
    for (int slot : active_slots) {
        if (slot >= SLOT_MIN && slot <= max_slot) {
            taken[std::size_t(slot)] = true;
        }
    }
    for (int slot = SLOT_MIN; slot <= max_slot; ++slot) {
        if (!taken[std::size_t(slot)]) {
            return slot;
        }
    }
    throw CapacityFullError(max_slot);
}

ActiveSet load_active_set(const fs::path& dir) {
    ActiveSet view;
    view.path = active_set_path(dir);
    const JsonDictRead read = read_json_dict(view.path);
    if (read.status == JsonReadStatus::Missing) {
        view.slot_list = {0};
        view.status = ActiveSetStatus::Missing;
        view.reason = "活跃集合文件不在：新安装默认只有 slot0";
        return view;
    }
    if (!read.ok()) {
        view.status = unreadable(read) ? ActiveSetStatus::Unreadable : ActiveSetStatus::Corrupt;
        log::warning("overlay: 活跃集合 " + status_word(read.status) +
                     "，按未知处理（不覆盖、不当新装）: " + view.path.string());
        view.reason = "读取状态 " + status_word(read.status) + "（不覆盖、不当新装）";
        return view;
    }
    const Json& document = *read.data;
    const auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer()) {
        log::warning("overlay: 活跃集合缺合法 version，按损坏处理: " + view.path.string());
        view.status = ActiveSetStatus::Corrupt;
        view.reason = "version 非法: " + (version == document.end() ? std::string("None")
                                                                    : json::dump_compact(*version));
        return view;
    }
    view.raw_version = *version;
    const auto listed = document.find("slots");
    if (listed == document.end() || !listed->is_array()) {
        log::warning("overlay: 活跃集合 slots 非列表，按损坏处理: " + view.path.string());
        view.status = ActiveSetStatus::Corrupt;
        view.reason = "slots 不是列表";
        return view;
    }
    NormalizedSlots normalized = normalize_slots(*listed);
    if (!normalized.dropped.empty()) {
        log::warning("overlay: 活跃集合丢弃非法条目 " + dropped_text(normalized.dropped) + ": " +
                     view.path.string());
    }
    view.dropped = normalized.dropped;
    if (*version == ACTIVE_SET_VERSION) {
        view.slot_list = std::move(normalized.slot_list);
        view.status = ActiveSetStatus::Ok;
    } else if (*version == LEGACY_ACTIVE_SET_VERSION) {
        view.slot_list = with_zero_first(std::move(normalized.slot_list));
        view.status = ActiveSetStatus::MigratedV1;
        view.reason = "v1 的 slot0 是隐式主宠：迁移视图补 0";
    } else {
        log::warning("overlay: 活跃集合版本不受支持 (" + json::dump_compact(*version) +
                     "): " + view.path.string());
        view.status = ActiveSetStatus::UnsupportedVersion;
        view.reason = "版本 " + json::dump_compact(*version) + " 不受支持（不覆盖、不当新装）";
    }
    return view;
}

ProfileResult save_active_set(const fs::path& dir, const Json& entries, OnBroken on_broken,
                              const LockWait& wait) {
    const fs::path path = active_set_path(dir);
    NormalizedSlots normalized = normalize_slots(entries);
    if (!normalized.dropped.empty()) {
        log::warning("overlay: 活跃集合忽略非法条目 " + dropped_text(normalized.dropped));
    }
    const Json payload = {{"version", ACTIVE_SET_VERSION}, {"slots", normalized.slot_list}};
    const bool overwrite = on_broken == OnBroken::BackupOverwrite;
    try {
        config_write_lock lock(dir, wait.timeout, wait.poll);
        const JsonDictRead read = read_json_dict(path);
        std::optional<fs::path> backup;
        if (read.status != JsonReadStatus::Missing && !read.ok()) {
            if (!overwrite) {
                return make_profile_result(
                    ProfileStatus::RefusedCorrupt,
                    "现有活跃集合不可信（" + status_word(read.status) + "），拒绝覆盖", path);
            }
            backup = corrupt_backup(path);
            if (!backup) {
                return make_profile_result(ProfileStatus::BackupFailed, "备份坏文件失败，放弃写入",
                                           path);
            }
        } else if (read.ok()) {
            const Json version = read.data->value("version", Json());
            const bool integer = version.is_number_integer();
            if (integer && version == LEGACY_ACTIVE_SET_VERSION) {
                if (!overwrite) {
                    return make_profile_result(
                        ProfileStatus::RefusedLegacyV1,
                        "现有活跃集合仍是 v1：先 migrate_active_set（走备份升级），"
                        "不要在写路径绕过备份",
                        path);
                }
                switch (backup_if_absent(path, v1_backup_path(path), is_v1_backup)) {
                    case BackupOutcome::Ok:
                        backup = v1_backup_path(path);
                        break;
                    case BackupOutcome::Invalid:
                        return make_profile_result(
                            ProfileStatus::BackupInvalid,
                            "备份路径上的既有文件不是有效的 v1 活跃集合（不覆盖、不升级）", path);
                    case BackupOutcome::Failed:
                        return make_profile_result(ProfileStatus::BackupFailed,
                                                   "备份 v1 文件失败，放弃写入", path);
                }
            } else if (!integer || version != ACTIVE_SET_VERSION) {
                if (!overwrite) {
                    return make_profile_result(
                        ProfileStatus::RefusedUnsupportedVersion,
                        "现有活跃集合版本 " + json::dump_compact(version) + " 不支持，拒绝覆盖",
                        path);
                }
                backup = corrupt_backup(path);
                if (!backup) {
                    return make_profile_result(ProfileStatus::BackupFailed, "备份失败，放弃写入",
                                               path);
                }
            }
        }
        atomic_write_json(path, payload);
        ProfileResult result = make_profile_result(ProfileStatus::Ok, "", path);
        result.changed = as_texts(normalized.slot_list);
        result.dropped = std::move(normalized.dropped);
        result.backup_path = backup;
        return result;
    } catch (const ConfigWriteError& error) {
        return result_of_write_error(error, path);
    }
}

ProfileResult migrate_active_set(const fs::path& dir, const LockWait& wait) {
    const fs::path path = active_set_path(dir);
    try {
        config_write_lock lock(dir, wait.timeout, wait.poll);
        const JsonDictRead read = read_json_dict(path);
        if (read.status == JsonReadStatus::Missing) {
            return make_profile_result(ProfileStatus::NoFile,
                                       "活跃集合文件不在（新装默认 [0]，无需创建）", path);
        }
        if (!read.ok()) {
            log::warning("overlay: 活跃集合 " + status_word(read.status) +
                         "，不迁移也不覆盖: " + path.string());
            return make_profile_result(
                unreadable(read) ? ProfileStatus::Unreadable : ProfileStatus::Corrupt,
                "读取状态 " + status_word(read.status) + "：不迁移、不覆盖", path);
        }
        const Json version = read.data->value("version", Json());
        if (version.is_number_integer() && version == ACTIVE_SET_VERSION) {
            return make_profile_result(ProfileStatus::AlreadyV2, "", path);
        }
        if (!version.is_number_integer() || version != LEGACY_ACTIVE_SET_VERSION) {
            return make_profile_result(ProfileStatus::UnsupportedVersion,
                                       "版本 " + json::dump_compact(version) + " 不是 v1，不迁移",
                                       path);
        }
        const Json listed = read.data->value("slots", Json());
        if (!listed.is_array()) {
            return make_profile_result(ProfileStatus::Corrupt, "v1 的 slots 不是列表", path);
        }
        NormalizedSlots normalized = normalize_slots(listed);
        if (!normalized.dropped.empty()) {
            log::warning("overlay: v1 活跃集合丢弃非法条目 " + dropped_text(normalized.dropped));
        }
        const std::vector<int> upgraded = with_zero_first(std::move(normalized.slot_list));
        switch (backup_if_absent(path, v1_backup_path(path), is_v1_backup)) {
            case BackupOutcome::Ok:
                break;
            case BackupOutcome::Invalid:
                return make_profile_result(
                    ProfileStatus::BackupInvalid,
                    "备份路径上的既有文件不是有效的 v1 活跃集合（不覆盖、不迁移）", path);
            case BackupOutcome::Failed:
                return make_profile_result(ProfileStatus::BackupFailed,
                                           "备份 v1 文件失败，放弃迁移", path);
        }
        atomic_write_json(path, Json{{"version", ACTIVE_SET_VERSION}, {"slots", upgraded}});
        ProfileResult result =
            make_profile_result(ProfileStatus::Migrated, "v1 → v2（已备份 .v1.bak，可重跑）", path);
        result.backup_path = v1_backup_path(path);
        result.changed = as_texts(upgraded);
        result.dropped = std::move(normalized.dropped);
        return result;
    } catch (const ConfigWriteError& error) {
        return result_of_write_error(error, path);
    }
}

}  // namespace pet
