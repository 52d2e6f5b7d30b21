// Loading a configuration file into a `Config`: the trusted read under the
// directory lock, then the folds and migrations of older formats, the move
// of plaintext keys into the credential store, and the save baseline that
// makes those migrations reach the file at the next save.
#include <string>

#include "pet/base/config_value_rules.h"
#include "pet/base/config_write_lock.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/config/config_plaintext_keys.h"
#include "pet/config/config_state.h"
#include "pet/config_schema/config_cleaning.h"
#include "pet/config_schema/config_group_defaults.h"
#include "pet/config_schema/config_groups.h"
#include "pet/config_schema/config_keys.h"
#include "pet/config_schema/config_merge.h"
#include "pet/profiles/reset_generations.h"

namespace pet {

using config::Json;

namespace {

// Keys the load takes by its own rules rather than copying them.
bool is_group_loaded_apart(std::string_view key) {
    return key == "version" || key == "chat" || key == "proactive_screen" || key == "agent_link" ||
           key == "file_interpret";
}

using pet::json::member;

// The flat chat fields of older versions that hold something.
bool holds_value(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return false;
    }
    if (value->is_string() || value->is_array() || value->is_object()) {
        return !value->empty();
    }
    return true;
}

struct FoldedChat {
    Json chat = Json::object();    // the stored group with the flat fields under it
    Json stored = Json::object();  // the stored group alone
    bool folded = false;
};

// Older versions kept the chat settings in flat top-level fields; members
// of the stored group win over folded ones.
FoldedChat fold_flat_chat_fields(const Json& file) {
    FoldedChat result;
    if (const Json* chat = member(file, "chat"); chat != nullptr && chat->is_object()) {
        result.stored = *chat;
    }
    Json folded = Json::object();
    if (const Json* enabled = member(file, "chat_enabled")) {
        folded["enabled"] = *enabled;
        result.folded = true;
    }
    if (const Json* prompt = member(file, "chat_system_prompt")) {
        folded["default_system_prompt"] = *prompt;
        result.folded = true;
    }
    Json provider = Json::object();
    const std::pair<const char*, const char*> flat_provider_fields[] = {
        {"chat_api_url", "base_url"}, {"chat_model", "model"}, {"chat_api_key", "api_key"}};
    for (const auto& [flat, field] : flat_provider_fields) {
        if (const Json* value = member(file, flat); holds_value(value)) {
            provider[field] = *value;
        }
    }
    if (!provider.empty()) {
        folded["providers"][std::string(config::DEFAULT_CHAT_PROVIDER_ID)] = provider;
        result.folded = true;
    }
    for (const auto& [key, value] : result.stored.items()) {
        folded[key] = value;
    }
    result.chat = std::move(folded);
    return result;
}

Json* provider_in(Json& chat, const std::string& id) {
    if (!chat.is_object() || !chat.contains("providers") || !chat["providers"].is_object()) {
        return nullptr;
    }
    Json& providers = chat["providers"];
    const auto it = providers.find(id);
    return it != providers.end() && it->is_object() ? &*it : nullptr;
}

// Plaintext keys exist only in memory, so a load must not lose the ones the
// file cannot hold.
void keep_memory_only_keys(Json& chat, const Json& stored_chat, const Json& previous_chat) {
    Json previous = previous_chat;
    const Json* stored_providers = member(stored_chat, "providers");
    if (!chat.contains("providers") || !chat["providers"].is_object()) {
        return;
    }
    for (auto& [id, provider] : chat["providers"].items()) {
        const Json* before = provider_in(previous, id);
        if (before == nullptr || !provider.is_object()) {
            continue;
        }
        const Json* stored = stored_providers != nullptr ? member(*stored_providers, id) : nullptr;
        for (const char* field : {"api_key", "vision_api_key"}) {
            const bool stored_has =
                stored != nullptr && stored->is_object() && stored->contains(field);
            const Json* held = member(*before, field);
            if (!stored_has && held != nullptr && !config::value_as_text(*held).empty()) {
                provider[field] = *held;
            }
        }
    }
}

void copy_stored_keys(Json& data, const Json& file) {
    for (const auto& key : config::config_key_table()) {
        if (is_group_loaded_apart(key.name)) {
            continue;
        }
        const Json* stored = member(file, key.name);
        if (stored == nullptr || (stored->is_null() && !key.accepts_null)) {
            continue;
        }
        data[std::string(key.name)] = *stored;
    }
    if (const Json* screen = member(file, "proactive_screen")) {
        data["proactive_screen"] = config::merge_proactive_screen(*screen);
    }
    if (const Json* feeding = member(file, "file_interpret")) {
        data["file_interpret"] = config::merge_file_interpret(*feeding);
    }
    if (const Json* link = member(file, "agent_link")) {
        data["agent_link"] = config::clean_agent_link(*link);
    }
}

// The migrations of this load count as local changes, so that the next
// save writes them.
void mark_migrations_as_changes(Json& baseline, const Json& file, const FoldedChat& chat,
                                std::int64_t version) {
    if (chat.folded) {
        baseline["chat"] = chat.stored;
    } else if (const Json* providers = member(chat.stored, "providers");
               providers != nullptr && providers->is_object()) {
        for (const auto& [id, stored] : providers->items()) {
            Json* held = provider_in(baseline["chat"], id);
            if (held == nullptr || !stored.is_object()) {
                continue;
            }
            for (const char* field : {"api_key_ref", "vision_api_key_ref"}) {
                if (stored.contains(field)) {
                    (*held)[field] = stored[field];
                } else {
                    held->erase(field);
                }
            }
        }
    }
    if (version < 2) {
        baseline.erase("scale");
    }
    if (file.contains("click_sound_path") &&
        !config::is_valid_click_sound_pack(file.value("click_sound_pack", Json()))) {
        baseline.erase("click_sound_pack");
    }
}

// With no file there is nothing to load, but the (empty) snapshot still
// belongs to the file's current generation. Without this, a file removed
// after a full reset could never be saved again: every store would compare
// the reset's token with an unbound generation. Anything that stops the
// binding (lock, untrusted or pending generations, unsaved drafts from
// before a reset) leaves it unbound, and the save reports the problem.
void bind_generation_without_file(Config::State& s) {
    std::error_code missing;
    if (!std::filesystem::exists(reset_generations_path(s.dir), missing)) {
        return;  // no reset ever: the empty token, which an unbound store has
    }
    try {
        config_write_lock lock(s.dir);
        if (std::filesystem::exists(s.path)) {
            return;
        }
        const std::string token = reset_token_for(s.dir, s.file_name());
        if (s.bound_generation && *s.bound_generation != token &&
            !config::same_json(s.data, s.baseline)) {
            return;
        }
        s.bound_generation = token;
    } catch (const std::exception&) {
    }
}

}  // namespace

void note_retired_menu_template(Config::State& state, const Json& old_value) {
    if (state.menu_template_noted) {
        return;
    }
    state.menu_template_noted = true;
    log::info(
        "配置键 context_menu_template 已退役（旧版右键菜单全量删除，菜单恒为现代树），忽略旧值 " +
        json::dump_compact(old_value));
}

bool Config::reload() {
    State& s = *state_;
    std::error_code error;
    if (!std::filesystem::is_regular_file(s.path, error)) {
        bind_generation_without_file(s);
        return true;
    }
    JsonDictRead read;
    std::string token;
    try {
        config_write_lock lock(s.dir);
        read = read_json_dict(s.path);
        if (read.ok()) {
            token = reset_token_for(s.dir, s.file_name());
            if (s.bound_generation && *s.bound_generation != token &&
                !config::same_json(s.data, s.baseline)) {
                throw JsonStateError("reset 前的未保存草稿不能绑定到新代次");
            }
        }
    } catch (const ConfigWriteError& failure) {
        log::warning("重读配置未取得可信快照: " + s.path.string() + " (" + failure.what() + ")");
        return false;
    }
    if (read.status == JsonReadStatus::Missing) {
        return true;  // removed since the check above
    }
    if (!read.ok()) {
        // Keep the evidence and run on what memory holds; the file itself is
        // never touched, and no save overwrites it.
        make_corrupt_copy(s.path);
        log::warning("配置文件不可信，已保留副本且不会覆盖: " + s.path.string() + " (" +
                     status_word(read.status) + ")");
        return false;
    }
    const Json& file = *read.data;
    const std::int64_t version = config::config_file_version(file);

    const FoldedChat chat = fold_flat_chat_fields(file);
    const Json previous_chat = s.data.value("chat", Json::object());
    s.data["chat"] = config::merge_chat_data(chat.chat);
    keep_memory_only_keys(s.data["chat"], chat.chat, previous_chat);

    copy_stored_keys(s.data, file);

    config::apply_per_pet_migrations(s.data, file);
    if (!s.first_load_done && file.contains("decode_broker_enabled")) {
        log::info(
            "配置键 decode_broker_enabled 已退役（批5.3 共享解码改为进程内 fan-out），忽略旧值 " +
            json::dump_compact(file["decode_broker_enabled"]));
    }
    if (file.contains("context_menu_template")) {
        note_retired_menu_template(s, file["context_menu_template"]);
    }
    s.first_load_done = true;
    s.data["version"] = config::CONFIG_FORMAT_VERSION;

    std::vector<std::string> stayed;
    {
        const CredentialCallScope call(s);
        stayed = config::move_plaintext_keys_to_store(s.data, *s.credentials);
    }
    if (!stayed.empty() && !s.plaintext_warning_logged) {
        s.plaintext_warning_logged = true;
        log::warning("凭据库不可用或写入失败，明文 API Key 暂留在配置文件中: " + stayed.front());
    }

    s.baseline = s.data;
    mark_migrations_as_changes(s.baseline, file, chat, version);
    s.loaded_version = version;
    s.bound_generation = token;
    return true;
}

}  // namespace pet
