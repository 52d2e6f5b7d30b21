#include "pet/config/slot_routed_config.h"

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/config_schema/config_cleaning.h"
#include "pet/config_schema/config_group_support.h"
#include "pet/config_schema/config_groups.h"
#include "pet/profiles/per_pet_reset.h"
#include "pet/profiles/slot_identity.h"

namespace fs = std::filesystem;

namespace pet {

using json::Json;

namespace {

constexpr std::string_view USER_CUSTOMIZED = "user_customized";

bool routed_to_slot(std::string_view key) {
    return contains_key(slot_routed_keys(), key) || key == USER_CUSTOMIZED;
}

bool lacks_text(const Json& entry, const std::string& field) {
    const auto found = entry.find(field);
    if (found == entry.end() || found->is_null()) {
        return true;
    }
    return found->is_string() && config::groups::is_blank(found->get<std::string>());
}

// Keys the runtime holds only in memory (the credential store was
// unavailable) would otherwise be missing from a form loaded from disk, and
// the form's chat page would show them as lost.
void carry_memory_credentials(const Config& runtime, Config& form) {
    const Json carried = config::chat_secret_carryover(runtime.get("chat", Json::object()));
    if (carried.empty()) {
        return;
    }
    Json chat = form.get("chat", Json::object());
    if (!chat.is_object()) {
        chat = Json::object();
    }
    if (!chat.contains("providers") || !chat["providers"].is_object()) {
        chat["providers"] = Json::object();
    }
    Json& providers = chat["providers"];
    for (const auto& [id, fields] : carried.items()) {
        if (!providers.contains(id) || !providers[id].is_object()) {
            providers[id] = Json{{"name", fields.value("name", id)}};
        }
        Json& entry = providers[id];
        for (const auto& [field, value] : fields.items()) {
            if (lacks_text(entry, field)) {
                entry[field] = value;
            }
        }
    }
    form.set("chat", std::move(chat));
}

}  // namespace

std::string_view kind_text(SaveFailureKind kind) {
    switch (kind) {
        case SaveFailureKind::StaleGeneration:
            return "stale-generation";
        case SaveFailureKind::ProfileUntrusted:
            return "profile-untrusted";
        case SaveFailureKind::InvalidLayout:
            return "invalid-layout";
        case SaveFailureKind::AutostartFailed:
            return "autostart-failed";
        case SaveFailureKind::Disk:
            return "disk";
        case SaveFailureKind::Unknown:
            return "unknown";
    }
    return "unknown";
}

std::string_view SaveFailure::status_text() const {
    return status ? pet::status_text(*status) : "main-config";
}

SaveFailureKind classify_slot_status(ProfileStatus status) {
    switch (status) {
        case ProfileStatus::StaleGeneration:
            return SaveFailureKind::StaleGeneration;
        case ProfileStatus::BackupInvalid:
        case ProfileStatus::RefusedCorrupt:
        case ProfileStatus::RefusedLegacyV1:
        case ProfileStatus::RefusedUnsupportedVersion:
        case ProfileStatus::Corrupt:
            return SaveFailureKind::ProfileUntrusted;
        default:
            return SaveFailureKind::Disk;
    }
}

// --- RoutedIdentity --------------------------------------------------------------

std::shared_ptr<RoutedIdentity> RoutedIdentity::of_config(std::shared_ptr<Config> config) {
    std::shared_ptr<RoutedIdentity> identity(new RoutedIdentity());
    identity->dir_ = config->dir();
    identity->path_ = config->path();
    identity->instance_id_ = config->instance_id();
    identity->config_ = std::move(config);
    return identity;
}

std::shared_ptr<RoutedIdentity> RoutedIdentity::plain(const fs::path& dir, int slot) {
    std::shared_ptr<RoutedIdentity> identity(new RoutedIdentity());
    identity->dir_ = dir;
    identity->path_ = slot_profile_path(dir, slot);
    identity->instance_id_ = ProfileIdentity::of_slot(slot).text();
    return identity;
}

const fs::path& RoutedIdentity::dir() const {
    return dir_;
}
const fs::path& RoutedIdentity::path() const {
    return path_;
}
const std::string& RoutedIdentity::instance_id() const {
    return instance_id_;
}

Json RoutedIdentity::data() const {
    return config_ ? config_->data() : data_;
}

void RoutedIdentity::remember(std::string_view key, const Json& value) {
    if (config_) {
        config_->set(key, value);
    } else {
        data_[std::string(key)] = value;
    }
}

// --- SlotRoutedConfig: identity and data ------------------------------------------

SlotRoutedConfig::SlotRoutedConfig(std::shared_ptr<RoutedIdentity> identity,
                                   std::shared_ptr<Config> main, int slot)
    : identity_(std::move(identity)), main_(std::move(main)), slot_(check_slot(slot)) {}

std::shared_ptr<SlotRoutedConfig> SlotRoutedConfig::create(std::shared_ptr<RoutedIdentity> identity,
                                                           std::shared_ptr<Config> main, int slot) {
    return std::shared_ptr<SlotRoutedConfig>(
        new SlotRoutedConfig(std::move(identity), std::move(main), slot));
}

const fs::path& SlotRoutedConfig::dir() const {
    return identity_->dir();
}
const std::string& SlotRoutedConfig::instance_id() const {
    return identity_->instance_id();
}
const fs::path& SlotRoutedConfig::path() const {
    return identity_->path();
}

const SlotSnapshot& SlotRoutedConfig::snapshot() const {
    // A failed snapshot is read again at every use, so a repaired profile or
    // a released lock is picked up at once; it never pins.
    if (!snapshot_ || !snapshot_->ok()) {
        snapshot_ = read_slot_snapshot(dir(), slot_);
        cleaned_.reset();
        if (!pinned_generation_ && snapshot_->ok()) {
            pinned_generation_ = snapshot_->generation;
        }
    }
    return *snapshot_;
}

const Json& SlotRoutedConfig::cleaned_values() const {
    const SlotSnapshot& current = snapshot();
    if (!cleaned_) {
        // Without a trusted profile every per-pet key shows its default.
        cleaned_ = config::normalize_pet_profile_snapshot(current.profile ? current.profile->data
                                                                          : Json::object());
    }
    return *cleaned_;
}

void SlotRoutedConfig::drop_snapshot() {
    snapshot_.reset();
    cleaned_.reset();
}

void SlotRoutedConfig::invalidate_snapshot() {
    if (pending_slot_.empty()) {
        drop_snapshot();
    }
}

Json SlotRoutedConfig::get(std::string_view key, const Json& default_value) const {
    if (routed_to_slot(key)) {
        const std::string name(key);
        if (pending_slot_.contains(name)) {
            return pending_slot_[name];
        }
        if (key != USER_CUSTOMIZED) {
            return cleaned_values()[name];
        }
        const SlotSnapshot& current = snapshot();
        if (current.profile) {
            const Json& stored = current.profile->data;
            if (const auto found = stored.find(name); found != stored.end() && !found->is_null()) {
                return *found;
            }
        }
        return default_value;
    }
    return main_->get(key, default_value);
}

bool SlotRoutedConfig::contains(std::string_view key) const {
    if (key == USER_CUSTOMIZED) {
        return !get(key).is_null();
    }
    return routed_to_slot(key) || main_->contains(key);
}

Json SlotRoutedConfig::data() const {
    Json merged = main_->data();
    for (const auto& [key, value] : cleaned_values().items()) {
        merged[key] = value;
    }
    for (const auto& [key, value] : pending_slot_.items()) {
        merged[key] = value;
    }
    return merged;
}

void SlotRoutedConfig::set(std::string_view key, Json value) {
    if (routed_to_slot(key)) {
        snapshot();  // pins the generation the form's values belong to
        pending_slot_[std::string(key)] = std::move(value);
        return;
    }
    pending_main_.emplace(key);
    main_->set(key, std::move(value));
}

// --- lifecycle ----------------------------------------------------------------------

bool SlotRoutedConfig::reload() {
    // A main configuration with edits absorbs the disk at its own save.
    const bool reloaded = pending_main_.empty() ? main_->reload() : true;
    invalidate_snapshot();
    return reloaded;
}

bool SlotRoutedConfig::flush_slot() {
    last_slot_failure_.reset();
    if (pending_slot_.empty()) {
        drop_snapshot();
        return true;
    }
    Json batch = pending_slot_;
    std::optional<bool> customized;
    if (const auto flag = batch.find(USER_CUSTOMIZED); flag != batch.end()) {
        customized = config::is_truthy(*flag);
        batch.erase(flag);
    }
    const std::string profile_path = slot_profile_path(dir(), slot_).string();

    const SlotSnapshot& current = snapshot();
    if (!pinned_generation_) {
        last_slot_failure_ = SaveFailure{
            .kind = classify_slot_status(current.status),
            .status = current.status,
            .reason = current.reason.empty() ? "档案或代次不可信" : current.reason,
            .path = profile_path,
        };
        log::warning("保存这只桌宠的独立设置失败：档案或代次不可信，一个字节都没写（" +
                     std::string(status_text(current.status)) + "）");
        return false;
    }

    // The token is the generation the form first read, not today's: a reset
    // or a rebuild since then makes the form's values belong to an older
    // profile, and they must not undo it.
    SettingsWriteOptions options;
    options.user_customized = customized;
    options.generation = pinned_generation_;
    const ProfileResult written = write_profile_settings(dir(), slot_, batch, options);
    if (!written.ok()) {
        last_slot_failure_ = SaveFailure{
            .kind = classify_slot_status(written.status),
            .status = written.status,
            .reason = written.reason,
            .path = written.path ? written.path->string() : profile_path,
        };
        log::warning("保存这只桌宠的独立设置失败：" + std::string(status_text(written.status)) +
                     "（" + written.reason + "）");
        return false;
    }

    pending_slot_ = Json::object();
    drop_snapshot();
    for (const auto& [key, value] : batch.items()) {
        identity_->remember(key, value);
    }
    if (customized) {
        identity_->remember(USER_CUSTOMIZED, *customized);
    }
    refresh_runtime_view();
    return true;
}

bool SlotRoutedConfig::flush_main() {
    if (pending_main_.empty()) {
        return true;
    }
    if (!main_->save()) {
        return false;
    }
    pending_main_.clear();
    refresh_runtime_view();
    return true;
}

bool SlotRoutedConfig::save() {
    const bool had_slot_edits = !pending_slot_.empty();
    const bool had_main_edits = !pending_main_.empty();
    const bool slot_saved = flush_slot();
    const bool main_saved = flush_main();  // runs even when the slot half failed

    last_save_failure_.reset();
    if (!slot_saved || !main_saved) {
        SaveFailure failure = !slot_saved ? *last_slot_failure_
                                          : SaveFailure{.kind = SaveFailureKind::Disk,
                                                        .status = std::nullopt,
                                                        .reason = "全局配置未能写入磁盘",
                                                        .path = main_->path().string()};
        failure.slot_written = had_slot_edits && slot_saved;
        failure.global_written = had_main_edits && main_saved;
        last_save_failure_ = std::move(failure);
    }
    return slot_saved && main_saved;
}

std::pair<bool, std::string> SlotRoutedConfig::discard_unsaved_drafts() {
    const bool had_main_edits = !pending_main_.empty();
    pending_slot_ = Json::object();
    pending_main_.clear();
    last_save_failure_.reset();
    last_slot_failure_.reset();
    drop_snapshot();
    // The pin stays: wiping it would let the old controls write over a newer
    // generation.
    if (!had_main_edits) {
        return {true, ""};
    }
    return main_->discard_unsaved_drafts();
}

bool SlotRoutedConfig::reset_to_defaults() {
    // Never the cached snapshot: an earlier reset may have advanced the
    // generation and failed, and its old token would be refused for ever.
    const SlotSnapshot fresh = read_slot_snapshot(dir(), slot_);
    if (!fresh.ok()) {
        log::warning("恢复默认（本宠）：档案或代次不可信（" +
                     std::string(status_text(fresh.status)) + "），未做任何改动: " + fresh.reason);
        drop_snapshot();
        return false;
    }
    // Whether the form's values still belong to the generation on disk.
    // Only then may a failed reset unpin it; a form pinned to an older
    // generation (the pet was spawned again, or reset elsewhere) must keep
    // being refused, or its old values would land on the new profile.
    const bool form_current = !pinned_generation_ || *pinned_generation_ == fresh.generation;
    ResetOptions options;
    options.generation = fresh.generation;
    const ProfileResult reset = reset_slot_profile(dir(), slot_, options);
    drop_snapshot();
    if (reset.status != ProfileStatus::Ok && reset.status != ProfileStatus::NoProfile) {
        // Pending edits stay. Unpinned, the next save pins the generation
        // this failed attempt may have advanced, so the user can go on
        // editing in the same window; a stale refusal keeps the pin.
        if (form_current && reset.status != ProfileStatus::StaleGeneration) {
            pinned_generation_.reset();
        }
        log::warning("恢复默认（本宠）未生效：" + std::string(status_text(reset.status)) + "（" +
                     reset.reason + "）");
        return false;
    }
    pinned_generation_.reset();
    if (reset.status == ProfileStatus::NoProfile) {
        log::info("恢复默认（本宠）：该槽本来就没有档案（已在默认值上），只推进代次作废迟到写");
    }
    pending_slot_ = Json::object();
    pending_main_.clear();
    drop_snapshot();
    for (std::string_view key : per_pet_preference_keys()) {
        identity_->remember(key, same_source_default(key).value_or(Json()));
    }
    refresh_runtime_view();
    return true;
}

bool SlotRoutedConfig::save_geometry(const Json& geometry, std::optional<std::int64_t> generation) {
    const ProfileResult written = write_profile_geometry(dir(), slot_, geometry, generation);
    if (!written.ok()) {
        return false;
    }
    // Unconditionally: the next read must show the size and position just
    // written, even while other per-pet edits are pending.
    drop_snapshot();
    return true;
}

void SlotRoutedConfig::refresh_profile_view() {
    drop_snapshot();
}

void SlotRoutedConfig::refresh_runtime_view() {
    const std::shared_ptr<SlotRoutedConfig> runtime = runtime_view_.lock();
    if (!runtime || runtime.get() == this) {
        return;
    }
    runtime->refresh_profile_view();
    // Never a replay of the runtime's own edits over a fresh read: that
    // would restore old sibling values of nested groups.
    runtime->absorb_persisted_globals();
}

void SlotRoutedConfig::absorb_persisted_globals() {
    if (!main_->has_local_changes()) {
        main_->reload();
    }
}

std::shared_ptr<SlotRoutedConfig> SlotRoutedConfig::new_form_view() {
    // Loaded from disk only: the runtime's unsaved edits stay the runtime's,
    // and a discard in the form never rolls them back.
    auto form_main =
        std::make_shared<Config>(main_->base(), main_->instance_id(), main_->credential_store());
    carry_memory_credentials(*main_, *form_main);
    std::shared_ptr<SlotRoutedConfig> form = create(identity_, std::move(form_main), slot_);
    form->runtime_view_ = weak_from_this();
    return form;
}

std::optional<std::int64_t> SlotRoutedConfig::profile_generation() {
    const SlotSnapshot& current = snapshot();
    return current.ok() ? current.generation : std::nullopt;
}

// --- main configuration operations ---------------------------------------------------

bool SlotRoutedConfig::has_local_changes() const {
    return main_->has_local_changes();
}
std::string SlotRoutedConfig::character_alias(std::string_view character_id) const {
    return main_->character_alias(character_id);
}
void SlotRoutedConfig::set_character_alias(std::string_view character_id, std::string_view name) {
    main_->set_character_alias(character_id, name);
}
std::string SlotRoutedConfig::character_display_name(std::string_view character_id) const {
    return main_->character_display_name(character_id);
}
Json SlotRoutedConfig::character_profile(std::string_view character_id) const {
    return main_->character_profile(character_id);
}
Json SlotRoutedConfig::click_talk_bindings(std::string_view character_id) const {
    return main_->click_talk_bindings(character_id);
}
Json SlotRoutedConfig::click_talk_texts_for(std::string_view character_id,
                                            std::string_view action_id) const {
    return main_->click_talk_texts_for(character_id, action_id);
}

void SlotRoutedConfig::set_click_talk_bindings(std::string_view character_id,
                                               const Json& bindings) {
    Json profiles = main_->get("character_profiles", Json::object());
    if (!profiles.is_object()) {
        profiles = Json::object();
    }
    const std::string id(character_id);
    Json entry = profiles.contains(id) && profiles[id].is_object() ? profiles[id] : Json::object();
    entry["click_talk_bindings"] = bindings;
    profiles[id] = std::move(entry);
    main_->set("character_profiles", std::move(profiles));
    pending_main_.emplace("character_profiles");
    flush_main();
}

chat::ChatSettings SlotRoutedConfig::chat_settings() const {
    return main_->chat_settings();
}
void SlotRoutedConfig::set_chat_settings(const chat::ChatSettings& settings) {
    main_->set_chat_settings(settings);
    pending_main_.emplace("chat");
}
std::string SlotRoutedConfig::resolve_api_key(const chat::ProviderConfig& provider) const {
    return main_->resolve_api_key(provider);
}

}  // namespace pet
