#include "pet/profiles/per_pet_reset.h"

#include <algorithm>
#include <set>

#include "pet/base/config_write_lock.h"
#include "pet/base/json_state_files.h"
#include "pet/profiles/slot_generations.h"
#include "pet/profiles/slot_key_sets.h"
#include "pet/profiles/slot_profile_store.h"

namespace pet {
namespace fs = std::filesystem;
using json::Json;

namespace {

std::vector<int> without_slot(const std::vector<int>& listed, int slot) {
    std::vector<int> result;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(result),
                 [slot](int s) { return s != slot; });
    return result;
}

// Version, the flag and the position survive; every preference and any
// foreign key go.
Json rebuilt_profile(const Json& old, ProfileResult& result) {
    Json profile = Json::object();
    profile["version"] = old.contains("version") ? old.at("version") : Json(PROFILE_FILE_VERSION);
    if (old.contains("user_customized")) {
        profile["user_customized"] = old.at("user_customized");
    }
    for (std::string_view key : position_keys()) {
        if (const auto found = old.find(key); found != old.end()) {
            profile[std::string(key)] = *found;
            result.kept.emplace_back(key);
        }
    }
    for (std::string_view key : per_pet_preference_keys()) {  // alphabetical
        if (old.contains(key)) {
            result.cleared.emplace_back(key);
        }
    }
    return profile;
}

}  // namespace

ProfileResult reset_slot_profile(const fs::path& dir, int slot, const ResetOptions& options) {
    const fs::path path = slot_profile_path(dir, slot);
    const auto notify = [&](int write_number) {
        if (options.after_write) {
            options.after_write(write_number);
        }
    };
    try {
        config_write_lock lock(dir, options.wait.timeout, options.wait.poll);
        GenerationsTable table = read_generations_strict(dir);
        if (!table.trusted()) {
            return make_profile_result(ProfileStatus::RefusedCorrupt, "代次文件损坏：拒绝 reset",
                                       path);
        }
        const std::int64_t current = table.generation_of(slot);
        if (options.generation && *options.generation != current) {
            ProfileResult result =
                make_profile_result(ProfileStatus::StaleGeneration,
                                    "代次 " + std::to_string(*options.generation) +
                                        " 已过期（当前 " + std::to_string(current) + "）",
                                    path);
            result.generation = current;
            return result;
        }
        const SlotProfile profile = read_slot_profile(dir, slot);
        if (profile.status != JsonReadStatus::Ok && profile.status != JsonReadStatus::Missing) {
            return make_profile_result(
                ProfileStatus::RefusedCorrupt,
                "档案不可信（" + status_word(profile.status) + "），拒绝重置", path);
        }
        const std::int64_t next = current + 1;
        table.generations[slot] = next;
        const std::vector<int> listed = table.pending_resets.value_or(std::vector<int>{});

        if (profile.status == JsonReadStatus::Missing) {
            // No profile to rebuild, but the generation still advances so a
            // late geometry write cannot bring an old position back.
            std::optional<std::vector<int>> pending;
            if (!listed.empty()) {
                pending = without_slot(listed, slot);
            }
            write_generations(dir, table.generations, pending);
            notify(1);
            ProfileResult result = make_profile_result(
                ProfileStatus::NoProfile, "没有档案可重置；已推进代次作废迟到写", path);
            result.generation = next;
            return result;
        }

        ProfileResult result = make_profile_result(ProfileStatus::Ok, "", path);
        result.generation = next;
        const Json rebuilt = rebuilt_profile(profile.data, result);

        std::set<int> pending(listed.begin(), listed.end());
        pending.insert(slot);
        try {
            write_generations(dir, table.generations,
                              std::vector<int>(pending.begin(), pending.end()));
        } catch (const ConfigWriteError& error) {
            ProfileResult failed = result_of_write_error(error, path);
            failed.reason = std::string("代次未推进、档案未动（无变化）: ") + error.what();
            return failed;
        }
        notify(1);
        try {
            atomic_write_json(path, rebuilt);
            notify(2);
            write_generations(dir, table.generations, without_slot(listed, slot));
            notify(3);
        } catch (const ConfigWriteError& error) {
            result.status = ProfileStatus::Partial;
            result.reason = "代次已推进到 " + std::to_string(next) + "，但档案写入失败（" +
                            error.what() + "）：旧代次的迟到写已被拒；按这个 gen 重跑 reset 即收敛";
            return result;
        }
        return result;
    } catch (const ConfigWriteError& error) {
        return result_of_write_error(error, path);
    }
}

}  // namespace pet
