#include "pet/profiles/slot_profile_store.h"

#include <algorithm>

#include "pet/base/config_write_lock.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/base/state_file_backups.h"
#include "pet/config_schema/config_keys.h"
#include "pet/profiles/slot_generations.h"
#include "pet/profiles/slot_geometry.h"
#include "pet/profiles/slot_key_sets.h"

namespace pet {
namespace fs = std::filesystem;
using json::Json;

namespace {

// Starts a merge write from the profile on disk: its object, an empty one
// for a missing file, or nothing for an untrusted one.
std::optional<Json> merge_base(const SlotProfile& profile) {
    if (profile.status == JsonReadStatus::Ok) {
        return profile.data;
    }
    if (profile.status == JsonReadStatus::Missing) {
        return Json::object();
    }
    return std::nullopt;
}

void ensure_version(Json& document) {
    if (!document.contains("version")) {
        document["version"] = PROFILE_FILE_VERSION;
    }
}

}  // namespace

fs::path slot_profile_path(const fs::path& dir, int slot) {
    return dir / ("config-slot-" + std::to_string(check_slot(slot)) + ".json");
}

fs::path slot_profile_path(const fs::path& dir, const ProfileIdentity& identity) {
    return slot_profile_path(dir, identity.slot());
}

fs::path global_config_path(const fs::path& dir) {
    return dir / "config.json";
}

bool slot_profile_exists(const fs::path& dir, int slot) {
    std::error_code error;
    return fs::is_regular_file(slot_profile_path(dir, slot), error);
}

std::optional<Json> same_source_default(std::string_view key) {
    if (!contains_key(per_pet_keys(), key)) {
        return std::nullopt;
    }
    const config::ConfigKey* row = config::find_config_key(key);
    if (row == nullptr) {
        throw ProfileError("每宠键在 Config 默认表里缺失（键集漂移）: " + std::string(key));
    }
    return row->default_value;
}

std::string SlotSnapshot::to_text() const {
    return "SlotSnapshot(" + std::string(status_text(status)) + ", slot=" + std::to_string(slot) +
           ", gen=" + (generation ? std::to_string(*generation) : std::string("None")) + ")";
}

SlotProfile read_slot_profile(const fs::path& dir, int slot) {
    SlotProfile profile;
    profile.path = slot_profile_path(dir, slot);
    JsonDictRead read = read_json_dict(profile.path);
    profile.status = read.status;
    if (read.status == JsonReadStatus::Missing) {
        profile.reason = "档案不存在：全部每宠键取同源默认";
    } else if (read.ok()) {
        profile.exists = true;
        profile.data = std::move(*read.data);
    } else {
        std::error_code error;
        profile.exists = fs::exists(fs::symlink_status(profile.path, error)) && !error;
        log::warning("overlay: 槽档案读取状态 " + status_word(read.status) +
                     "（不覆盖、不落盘）: " + profile.path.string());
        profile.reason = "读取状态 " + status_word(read.status) + "：按同源默认读，不覆盖原文件";
    }
    return profile;
}

SlotSnapshot read_slot_snapshot(const fs::path& dir, int slot, const LockWait& wait) {
    SlotSnapshot snapshot;
    snapshot.slot = check_slot(slot);
    try {
        config_write_lock lock(dir, wait.timeout, wait.poll);
        const GenerationsTable table = read_generations_strict(dir);
        snapshot.profile = read_slot_profile(dir, slot);
        if (!table.trusted()) {
            snapshot.status = ProfileStatus::Corrupt;
            snapshot.reason = "代次文件不可信：" + generation_path(dir).string();
        } else if (snapshot.profile->status != JsonReadStatus::Ok &&
                   snapshot.profile->status != JsonReadStatus::Missing) {
            snapshot.status = ProfileStatus::Corrupt;
            snapshot.reason = "档案不可信（" + status_word(snapshot.profile->status) + "）";
        } else {
            snapshot.status = ProfileStatus::Ok;
            snapshot.generation = table.generation_of(slot);
            snapshot.reason = "档案与代次在同一把锁内读出：token = generation";
        }
    } catch (const ConfigWriteError& error) {
        snapshot.status = status_of_write_error(error);
        snapshot.reason = error.what();
        snapshot.profile.reset();
        snapshot.generation.reset();
    }
    return snapshot;
}

ProfileResult write_profile_settings(const fs::path& dir, int slot, const Json& values,
                                     const SettingsWriteOptions& options) {
    const fs::path path = slot_profile_path(dir, slot);
    if (!values.is_object()) {
        throw ProfileError("values 必须是映射，收到 " + std::string(values.type_name()));
    }
    std::vector<std::string> refused;
    for (const auto& [key, value] : values.items()) {
        if (!contains_key(per_pet_keys(), key) && !contains_key(slot_local_keys(), key)) {
            refused.push_back(key);
        }
    }
    if (!refused.empty()) {
        std::sort(refused.begin(), refused.end());
        ProfileResult result =
            make_profile_result(ProfileStatus::RefusedKey,
                                "这些键不属于每宠档案: " + json::dump_compact(refused), path);
        result.dropped.assign(refused.begin(), refused.end());
        return result;
    }
    if (values.empty() && !options.user_customized) {
        return make_profile_result(ProfileStatus::NoChanges, "没有要写的键", path);
    }
    try {
        config_write_lock lock(dir, options.wait.timeout, options.wait.poll);
        if (slot_reset_pending(dir, slot)) {
            return make_profile_result(ProfileStatus::ResetPending, "", path);
        }
        if (options.generation) {
            const GenerationsTable table = read_generations_strict(dir);
            if (!table.trusted()) {
                return make_profile_result(ProfileStatus::RefusedCorrupt, "", path);
            }
            if (table.generation_of(slot) != *options.generation) {
                ProfileResult result =
                    make_profile_result(ProfileStatus::StaleGeneration, "", path);
                result.generation = table.generation_of(slot);
                return result;
            }
        }
        const SlotProfile profile = read_slot_profile(dir, slot);
        std::optional<Json> document = merge_base(profile);
        std::optional<fs::path> backup;
        if (!document) {
            if (options.on_broken == OnBroken::Refuse) {
                return make_profile_result(
                    ProfileStatus::RefusedCorrupt,
                    "档案不可信（" + status_word(profile.status) + "），拒绝覆盖", path);
            }
            backup = corrupt_backup(path);
            if (!backup) {
                return make_profile_result(ProfileStatus::BackupFailed, "备份坏档案失败，放弃写入",
                                           path);
            }
            document = Json::object();
        }
        ensure_version(*document);
        ProfileResult result = make_profile_result(ProfileStatus::Ok, "", path);
        for (const auto& [key, value] : values.items()) {
            (*document)[key] = value;
            result.changed.push_back(key);
        }
        if (options.user_customized) {
            (*document)["user_customized"] = *options.user_customized;
            result.changed.emplace_back("user_customized");
        }
        atomic_write_json(path, *document);
        result.backup_path = backup;
        return result;
    } catch (const ConfigWriteError& error) {
        return result_of_write_error(error, path);
    }
}

ProfileResult write_profile_geometry(const fs::path& dir, int slot, const Json& geometry,
                                     std::optional<std::int64_t> generation, const LockWait& wait) {
    const fs::path path = slot_profile_path(dir, slot);
    CleanedGeometry cleaned = clean_geometry(geometry);
    if (cleaned.valid.empty()) {
        ProfileResult result =
            make_profile_result(ProfileStatus::InvalidGeometry, "没有合法几何键可写", path);
        result.dropped = std::move(cleaned.dropped);
        return result;
    }
    try {
        config_write_lock lock(dir, wait.timeout, wait.poll);
        if (generation) {
            const GenerationsTable table = read_generations_strict(dir);
            if (!table.trusted()) {
                return make_profile_result(ProfileStatus::RefusedCorrupt,
                                           "代次文件损坏：拒绝写入（不把损坏当代次 0）", path);
            }
            const std::int64_t current = table.generation_of(slot);
            if (current != *generation) {
                ProfileResult result =
                    make_profile_result(ProfileStatus::StaleGeneration,
                                        "代次 " + std::to_string(*generation) + " 已过期（当前 " +
                                            std::to_string(current) + "）",
                                        path);
                result.generation = current;
                return result;
            }
        }
        if (slot_reset_pending(dir, slot)) {
            return make_profile_result(ProfileStatus::ResetPending, "", path);
        }
        const SlotProfile profile = read_slot_profile(dir, slot);
        std::optional<Json> document = merge_base(profile);
        if (!document) {
            return make_profile_result(
                ProfileStatus::RefusedCorrupt,
                "档案不可信（" + status_word(profile.status) + "），拒绝覆盖", path);
        }
        ensure_version(*document);
        ProfileResult result = make_profile_result(ProfileStatus::Ok, "", path);
        for (const auto& [key, value] : cleaned.valid.items()) {
            (*document)[key] = value;
            result.changed.push_back(key);
        }
        atomic_write_json(path, *document);
        result.dropped = std::move(cleaned.dropped);
        return result;
    } catch (const ConfigWriteError& error) {
        return result_of_write_error(error, path);
    }
}

ProfileResult begin_slot_generation(const fs::path& dir, int slot, const LockWait& wait) {
    check_slot(slot);
    const fs::path path = generation_path(dir);
    try {
        config_write_lock lock(dir, wait.timeout, wait.poll);
        GenerationsTable table = read_generations_strict(dir);
        if (!table.trusted()) {
            return make_profile_result(ProfileStatus::RefusedCorrupt, "代次文件不可信：拒绝覆盖",
                                       path);
        }
        if (slot_reset_pending(dir, slot)) {
            return make_profile_result(ProfileStatus::ResetPending, "", path);
        }
        const std::int64_t next = table.generation_of(slot) + 1;
        table.generations[slot] = next;
        std::optional<std::vector<int>> pending;
        if (table.pending_resets && !table.pending_resets->empty()) {
            pending = table.pending_resets;
        }
        write_generations(dir, table.generations, pending);
        ProfileResult result = make_profile_result(ProfileStatus::Ok, "", path);
        result.generation = next;
        return result;
    } catch (const ConfigWriteError& error) {
        return result_of_write_error(error, path);
    }
}

Json read_slot_geometry(const fs::path& dir, int slot) {
    const SlotProfile profile = read_slot_profile(dir, slot);
    return profile.status == JsonReadStatus::Ok ? clean_geometry(profile.data).valid
                                                : Json::object();
}

}  // namespace pet
