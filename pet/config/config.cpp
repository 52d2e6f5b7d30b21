#include "pet/config/config.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <stdexcept>

#include "pet/base/config_write_lock.h"
#include "pet/base/data_dir.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/config/config_plaintext_keys.h"
#include "pet/config/config_state.h"
#include "pet/config/legacy_data_folder.h"
#include "pet/config_schema/config_cleaning.h"
#include "pet/config_schema/config_groups.h"
#include "pet/config_schema/config_keys.h"
#include "pet/config_schema/config_merge.h"
#include "pet/profiles/reset_generations.h"
#include "pet/profiles/slot0_migration.h"
#include "pet/profiles/slot_profile_store.h"

namespace fs = std::filesystem;

namespace pet {

using config::Json;

namespace {

constexpr const char* INSTANCE_ENV = "KYV_PET_INSTANCE";

// Flat fields and switches of older versions that no file keeps.
constexpr const char* RETIRED_KEYS[] = {
    "chat_api_key", "chat_enabled",     "chat_system_prompt",   "chat_api_url",
    "chat_model",   "click_sound_path", "decode_broker_enabled"};

std::string identity_from_environment() {
    return QString::fromLocal8Bit(qgetenv(INSTANCE_ENV)).trimmed().toStdString();
}

// The identity becomes part of a file name; one that could leave the data
// directory (it may come from a command-line option) is refused.
void check_identity(const std::string& identity) {
    if (identity.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
        throw std::invalid_argument("配置身份不能作为文件名: " + identity);
    }
}

fs::path config_file_for(const fs::path& dir, const std::string& identity) {
    return dir / (identity.empty() ? std::string("config.json") : "config-" + identity + ".json");
}

// The main pet's per-pet values live in its slot profile. Before they leave
// config.json, the profile must exist: migrated from config.json, or else
// written from the per-pet values held in memory.
void ensure_slot0_profile(const fs::path& dir, const Json& memory, bool full_reset) {
    if (!full_reset && !slot_profile_exists(dir, 0)) {
        const Slot0Migration migration = migrate_slot0_profile(dir);
        if (!migration.ok()) {
            throw Slot0MigrationFailed(migration);
        }
    }
    if (!slot_profile_exists(dir, 0)) {
        const ProfileResult written =
            write_profile_settings(dir, 0, config::normalize_pet_profile_snapshot(memory));
        if (!written.ok() && written.status != ProfileStatus::NoChanges) {
            throw JsonStateError(written.to_text());
        }
    }
}

void remove_retired_keys(Json& payload) {
    for (const char* key : RETIRED_KEYS) {
        payload.erase(key);
    }
    if (auto link = payload.find("agent_link"); link != payload.end() && link->is_object()) {
        config::remove_retired_agent_link_members(*link);
    }
}

// Memory as the save writes it: cleaned, and without members that the
// cleaning brought back after the user removed them.
Json data_for_save(const Config::State& s) {
    Json data = s.data;
    config::normalize_pet_settings(data);
    if (!s.full_reset) {
        config::drop_members_not_held(data, s.data, s.baseline);
    }
    return data;
}

// What the file receives, before the plaintext keys are settled: memory
// merged with the file (`stored`, when it read as an object) against the
// baseline, without secrets and the keys that live elsewhere.
Json payload_for_save(const Config::State& s, const Json& data, const Json& stored,
                      bool stored_ok) {
    // A missing file counts as an empty one: the load fills absent keys with
    // their defaults, so only what differs from the baseline is written.
    const Json local = config::redact_secrets(data);
    Json payload = s.full_reset ? local
                                : config::three_way_merge(config::redact_secrets(s.baseline), local,
                                                          stored_ok ? stored : Json::object());
    if (s.is_main_identity()) {
        for (std::string_view key : config::per_pet_keys()) {
            payload.erase(std::string(key));
        }
        payload.erase("user_customized");
    }
    payload["version"] = config::CONFIG_FORMAT_VERSION;
    remove_retired_keys(payload);
    config::redact_secrets_in_place(payload);
    return payload;
}

// The credential store waits on the Secret Service in a nested event loop
// for up to 15 s. Holding the directory lock meanwhile would stall every
// other process's write, so the store is asked before the lock, from an
// unlocked read of the file; the save proper only consults the answers.
config::StoredKeys ask_credential_store_before_save(Config::State& s) {
    const JsonDictRead read = read_json_object(s.path);
    if (!read.ok()) {
        return {};  // no plaintext key to place; the save reports the file
    }
    try {
        const Json data = data_for_save(s);
        const Json payload = payload_for_save(s, data, *read.data, true);
        const CredentialCallScope call(s);
        return config::store_plaintext_keys_for_save(payload, *read.data, data, *s.credentials);
    } catch (const std::exception&) {
        return {};  // the save meets the same failure and reports it
    }
}

}  // namespace

Config::Config(std::optional<fs::path> base, std::optional<std::string> instance_id,
               std::shared_ptr<CredentialStore> credentials)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    const fs::path root = base ? *base : default_base();
    s.dir = root / app_folder_name();
    s.instance_id = instance_id ? *instance_id : identity_from_environment();
    check_identity(s.instance_id);
    s.path = config_file_for(s.dir, s.instance_id);
    s.credentials = credentials ? std::move(credentials) : system_credential_store();

    if (s.is_main_identity()) {
        migrate_legacy_data_folder(root, s.dir, s.path, app_folder_name());
    }
    s.data = config::initial_config_data();
    s.baseline = s.data;
    reload();
    // The baseline stays as loaded, so whatever the pass changes reaches the
    // file at the next save.
    config::normalize_pet_settings(
        s.data, {.source_version = s.loaded_version.value_or(config::CONFIG_FORMAT_VERSION)});
}

Config::~Config() = default;

const fs::path& Config::dir() const {
    return state_->dir;
}
const std::string& Config::instance_id() const {
    return state_->instance_id;
}
const fs::path& Config::path() const {
    return state_->path;
}
Json Config::data() const {
    return state_->data;
}
fs::path Config::base() const {
    return state_->dir.parent_path();
}
std::shared_ptr<CredentialStore> Config::credential_store() const {
    return state_->credentials;
}

bool Config::has_local_changes() const {
    return !config::same_json(state_->data, state_->baseline);
}

Json Config::get(std::string_view key, const Json& default_value) const {
    const Json& data = state_->data;
    const auto it = data.find(std::string(key));
    return it == data.end() ? default_value : *it;
}

bool Config::contains(std::string_view key) const {
    return state_->data.contains(std::string(key));
}

void Config::set(std::string_view key, Json value) {
    State& s = *state_;
    const std::string name(key);
    s.data[name] = std::move(value);
    const config::ConfigKey* row = config::find_config_key(key);
    if (row == nullptr || !row->clean_on_set) {
        return;
    }
    // The set key gets its whole cleaned value; the pass adds nothing
    // elsewhere that was absent before (a member deleted earlier stays
    // deleted).
    Json held = s.data;
    config::normalize_pet_settings(s.data);
    held[name] = s.data[name];
    config::drop_members_not_held(s.data, held, s.baseline);
}

bool Config::save() {
    State& s = *state_;
    if (s.instance_id.rfind("slot-", 0) == 0) {
        log::warning("raw slot Config 禁止整表写；使用 SlotRoutedConfig: " + s.path.string());
        return false;
    }
    if (s.credential_call_running) {
        // Reached from an event handled while the credential store waits;
        // the changes stay in memory for the next save.
        log::warning("凭据库调用未返回，暂不保存配置: " + s.path.string());
        return false;
    }
    const config::StoredKeys stored_keys = ask_credential_store_before_save(s);
    // From here to the end nothing runs an event loop, so nothing can
    // change memory under the save.
    const Json pre_save = s.data;
    try {
        s.data = data_for_save(s);

        config_write_lock lock(s.dir);
        const JsonDictRead read = read_json_dict(s.path);
        if (read.status != JsonReadStatus::Ok && read.status != JsonReadStatus::Missing) {
            throw JsonStateError("拒绝覆盖不可信配置（" + status_word(read.status) +
                                 "）: " + s.path.string());
        }
        Json stored = read.ok() ? *read.data : Json::object();
        if (stored.contains("context_menu_template")) {
            note_retired_menu_template(s, stored["context_menu_template"]);
            stored.erase("context_menu_template");
        }
        std::string token;
        if (!s.full_reset) {
            token = reset_token_for(s.dir, s.file_name());
            if (token != s.bound_generation.value_or("")) {
                throw JsonStateError("配置快照早于 reset，需 reload 后重新编辑");
            }
        }

        if (s.is_main_identity()) {
            ensure_slot0_profile(s.dir, pre_save, s.full_reset);
        }
        Json payload = payload_for_save(s, s.data, stored, read.ok());
        const auto kept =
            config::keep_unstored_plaintext_keys(payload, stored, s.data, stored_keys);
        if (!kept.empty() && !s.plaintext_warning_logged) {
            s.plaintext_warning_logged = true;
            log::warning("凭据库不可用或写入失败，明文 API Key 暂留在配置文件中: " + kept.front());
        }

        if (s.full_reset) {
            token = begin_reset_generation(s.dir, s.file_name());
        }
        atomic_write_json(s.path, payload);
        if (s.full_reset) {
            finish_reset_generation(s.dir, s.file_name(), token);
        }
        s.baseline = s.data;
        s.bound_generation = token;
    } catch (const std::exception& failure) {
        s.data = pre_save;
        log::warning("保存配置失败: " + s.path.string() + " (" + failure.what() + ")");
        return false;
    }
    return true;
}

bool Config::save_key(std::string_view key, const Json& value) {
    State& s = *state_;
    const std::string name(key);
    s.data[name] = value;
    try {
        config_write_lock lock(s.dir);
        const JsonDictRead read = read_json_dict(s.path);
        if (read.status != JsonReadStatus::Ok && read.status != JsonReadStatus::Missing) {
            throw JsonStateError("拒绝覆盖不可信配置（" + status_word(read.status) +
                                 "）: " + s.path.string());
        }
        if (reset_token_for(s.dir, s.file_name()) != s.bound_generation.value_or("")) {
            throw JsonStateError("配置快照早于 reset，需 reload 后重新编辑");
        }
        Json stored = read.ok() ? *read.data : Json{{"version", config::CONFIG_FORMAT_VERSION}};
        stored[name] = value;
        atomic_write_json(s.path, stored);
    } catch (const std::exception& failure) {
        log::warning("保存配置失败: " + s.path.string() + " (" + failure.what() + ")");
        return false;
    }
    s.baseline[name] = value;
    return true;
}

std::pair<bool, std::string> Config::discard_unsaved_drafts() {
    State& s = *state_;
    s.data = s.baseline;
    if (reload()) {
        return {true, ""};
    }
    return {false, s.path.string()};
}

bool Config::reset_to_defaults() {
    State& s = *state_;
    // The user's keys survive a reset: the credential store is never
    // touched, and the references and in-memory keys are carried over.
    const Json carried = config::chat_secret_carryover(s.data.value("chat", Json::object()));
    Json kept = std::move(s.data);
    s.data = config::initial_config_data();
    Json& providers = s.data["chat"]["providers"];
    for (const auto& [id, fields] : carried.items()) {
        if (!providers.contains(id)) {
            providers[id] = Json{{"name", fields.value("name", id)}};
        }
        for (const auto& [field, value] : fields.items()) {
            if (field != "name") {
                providers[id][field] = value;
            }
        }
    }
    s.full_reset = true;
    const bool saved = save();
    s.full_reset = false;
    if (!saved) {
        s.data = std::move(kept);
    }
    return saved;
}

}  // namespace pet
