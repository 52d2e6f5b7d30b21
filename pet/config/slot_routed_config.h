// `SlotRoutedConfig`: the configuration one pet and every settings window
// see. Each key goes where it belongs: the 33 per-pet keys and the
// slot-local `user_customized` to the pet's slot profile config-slot-N.json
// (one batch, gated by the generation the form first read), everything
// else to the main configuration config.json (merged under the directory
// lock). A per-pet key missing from the profile reads as its factory
// default, never as the main pet's value.
//
// A failed save raises nothing and loses no edit: it returns false and
// leaves a `SaveFailure` from which the settings window picks its text.
// All on the GUI thread of the owning process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "pet/base/json_dialect.h"
#include "pet/config/config.h"
#include "pet/config/config_view.h"
#include "pet/profiles/slot_key_sets.h"
#include "pet/profiles/slot_profile_store.h"

namespace pet {

// The keys a routed view sends to the slot profile (the per-pet keys).
inline const KeyList& slot_routed_keys() {
    return per_pet_keys();
}

enum class SaveFailureKind {
    StaleGeneration,
    ProfileUntrusted,
    InvalidLayout,
    AutostartFailed,
    Disk,
    Unknown,
};

// "stale-generation", "profile-untrusted", "invalid-layout",
// "autostart-failed", "disk", "unknown".
std::string_view kind_text(SaveFailureKind kind);

// What went wrong in a save: the only data the settings window picks its
// failure text and way out from.
struct SaveFailure {
    SaveFailureKind kind = SaveFailureKind::Unknown;
    // The profile store's status; absent when the main configuration failed.
    std::optional<ProfileStatus> status;
    std::string reason;
    std::string path;
    bool slot_written = false;    // the per-pet half had edits and wrote them
    bool global_written = false;  // the main half had edits and wrote them

    // The status word, "main-config" for the main configuration.
    std::string_view status_text() const;
};

// The failure kind of a profile-store status.
SaveFailureKind classify_slot_status(ProfileStatus status);

// Who the routed view is: names the pet's own profile in messages and
// mirrors in memory what the view wrote. In the settings process (and for
// further legacy pets) it is a Config of identity "slot-N", whose own save
// refuses to write; in the pet process, for slot 0, a plain record.
class RoutedIdentity {
  public:
    static std::shared_ptr<RoutedIdentity> of_config(std::shared_ptr<Config> config);
    static std::shared_ptr<RoutedIdentity> plain(const std::filesystem::path& dir, int slot);

    const std::filesystem::path& dir() const;
    const std::filesystem::path& path() const;
    const std::string& instance_id() const;
    json::Json data() const;
    // Records a value this view wrote successfully.
    void remember(std::string_view key, const json::Json& value);
    // The Config behind the identity, if any.
    const std::shared_ptr<Config>& config() const { return config_; }

  private:
    RoutedIdentity() = default;
    std::shared_ptr<Config> config_;
    std::filesystem::path dir_;
    std::filesystem::path path_;
    std::string instance_id_;
    json::Json data_ = json::Json::object();
};

class SlotRoutedConfig final : public ConfigView,
                               public std::enable_shared_from_this<SlotRoutedConfig> {
  public:
    // Throws SlotRangeError for a slot outside 0..128.
    static std::shared_ptr<SlotRoutedConfig> create(std::shared_ptr<RoutedIdentity> identity,
                                                    std::shared_ptr<Config> main, int slot);

    int slot() const { return slot_; }
    const std::shared_ptr<Config>& main_config() const { return main_; }
    const std::shared_ptr<RoutedIdentity>& identity() const { return identity_; }
    const std::optional<SaveFailure>& last_save_failure() const { return last_save_failure_; }

    // --- identity and data ---------------------------------------------------
    const std::filesystem::path& dir() const override;
    const std::string& instance_id() const override;
    const std::filesystem::path& path() const override;
    json::Json data() const override;
    json::Json get(std::string_view key, const json::Json& default_value = nullptr) const override;
    bool contains(std::string_view key) const override;
    // Per-pet keys and `user_customized` become pending slot edits (reading
    // the profile first pins the generation); other keys are set on the
    // main configuration and registered as pending main edits.
    void set(std::string_view key, json::Json value) override;

    // --- lifecycle -----------------------------------------------------------
    bool reload() override;
    // Both halves; true only when both succeeded. The main half runs even
    // when the slot half failed.
    bool save() override;
    std::pair<bool, std::string> discard_unsaved_drafts() override;
    // The per-pet reset; the main configuration is never touched.
    bool reset_to_defaults() override;
    // Straight to the profile with the caller's token; no pin involved.
    bool save_geometry(const json::Json& geometry, std::optional<std::int64_t> generation);
    // Drops the profile snapshot even while edits are pending.
    void refresh_profile_view();
    // A view for one new settings form, with a main configuration of its own.
    std::shared_ptr<SlotRoutedConfig> new_form_view();
    // Re-reads the main configuration unless it holds unsaved changes.
    void absorb_persisted_globals();
    // The generation of the profile, when it reads "ok".
    std::optional<std::int64_t> profile_generation();

    // --- main configuration operations --------------------------------------
    bool has_local_changes() const override;
    std::string character_alias(std::string_view character_id) const override;
    void set_character_alias(std::string_view character_id, std::string_view name) override;
    std::string character_display_name(std::string_view character_id) const override;
    json::Json character_profile(std::string_view character_id) const override;
    json::Json click_talk_bindings(std::string_view character_id) const override;
    json::Json click_talk_texts_for(std::string_view character_id,
                                    std::string_view action_id) const override;
    // Written to the main configuration at once.
    void set_click_talk_bindings(std::string_view character_id,
                                 const json::Json& bindings) override;
    chat::ChatSettings chat_settings() const override;
    void set_chat_settings(const chat::ChatSettings& settings) override;
    std::string resolve_api_key(const chat::ProviderConfig& provider) const override;

  private:
    SlotRoutedConfig(std::shared_ptr<RoutedIdentity> identity, std::shared_ptr<Config> main,
                     int slot);

    // Reads the snapshot unless an "ok" one is held; pins on the first "ok".
    const SlotSnapshot& snapshot() const;
    const json::Json& cleaned_values() const;
    // Drops the snapshot, but only while no slot edit is pending: the form
    // keeps showing the values its edits were made against.
    void invalidate_snapshot();
    void drop_snapshot();
    bool flush_slot();
    bool flush_main();
    void refresh_runtime_view();

    std::shared_ptr<RoutedIdentity> identity_;
    std::shared_ptr<Config> main_;
    int slot_;
    // Mutable: reading a per-pet value through a const view still takes
    // (and pins) the profile snapshot.
    mutable std::optional<SlotSnapshot> snapshot_;
    mutable std::optional<json::Json> cleaned_;
    mutable std::optional<std::int64_t> pinned_generation_;
    json::Json pending_slot_ = json::Json::object();
    std::set<std::string, std::less<>> pending_main_;
    std::weak_ptr<SlotRoutedConfig> runtime_view_;
    std::optional<SaveFailure> last_save_failure_;
    std::optional<SaveFailure> last_slot_failure_;
};

// True for an absent identity, the empty text and any identity naming
// slot 0: slot 0 has the explicit identity "slot-0".
bool is_main_identity(const std::optional<std::string>& instance_id);

// The routed view of a settings session's configuration: a view of the
// slot its identity names, a view of slot 0 for the empty identity (after
// the slot-0 migration), or the configuration unrouted when it names no
// slot in range, the migration cannot be trusted, or it is routed already.
std::shared_ptr<ConfigView> route_settings_config(std::shared_ptr<ConfigView> config);

// The main configuration behind a routed view (the object it writes);
// any other configuration as it came.
std::shared_ptr<ConfigView> global_config_of(const std::shared_ptr<ConfigView>& config);

// The routed view's last save failure; nothing for other configurations.
std::optional<SaveFailure> save_failure_of(const std::shared_ptr<ConfigView>& config);

}  // namespace pet
