// `Config`: the settings store of one configuration file in the data
// directory. It loads the file over the factory table, migrates and cleans
// it, and saves with a three-way merge under the directory write lock, so
// that the pet process and the settings process never lose each other's
// changes. API keys live in the credential store, not in the file. Used
// from the GUI thread of its process; no window code, usable before the
// application object exists.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_settings.h"
#include "pet/config/config_view.h"
#include "pet/config/credential_store.h"

namespace pet {

class Config final : public ConfigView {
  public:
    // base: the base folder (default: default_base()). instance_id: "" for
    // the main pet, "slot-N" for a raw view of a slot profile, or another
    // name; absent means the trimmed KYV_PET_INSTANCE. credentials: the
    // credential store (default: the system's). Constructing loads; it
    // never throws for file trouble. An identity holding "/", "\" or a NUL
    // cannot name a file of the data directory and throws
    // std::invalid_argument.
    explicit Config(std::optional<std::filesystem::path> base = std::nullopt,
                    std::optional<std::string> instance_id = std::nullopt,
                    std::shared_ptr<CredentialStore> credentials = nullptr);
    ~Config() override;
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    const std::filesystem::path& dir() const override;
    const std::string& instance_id() const override;
    const std::filesystem::path& path() const override;

    // True when a trustworthy snapshot was taken, or there is no file;
    // false leaves memory as it was.
    bool reload() override;
    // Whether memory differs from what this store last read or wrote.
    bool has_local_changes() const override;
    // (verified, path text): drops unsaved changes without writing, then
    // loads; (false, path) when the file could not be read back.
    std::pair<bool, std::string> discard_unsaved_drafts() override;
    // Saves the factory settings (keeping the providers' key references and
    // in-memory keys); true when written.
    bool reset_to_defaults() override;

    // The value in memory, or `default_value` when the key is absent. Never
    // cleans, never throws.
    json::Json get(std::string_view key, const json::Json& default_value = nullptr) const override;
    bool contains(std::string_view key) const override;
    // Changes one top-level value in memory; a "clean" key is cleaned at once.
    void set(std::string_view key, json::Json value) override;
    // True when written.
    bool save() override;
    // Writes one top-level value into memory and into the file at once,
    // merged under the directory write lock with what the file holds, and
    // leaves every other key of the file and of memory as it is (a missing
    // file is created holding that key alone). True when written.
    bool save_key(std::string_view key, const json::Json& value);

    // A copy of the whole in-memory map.
    json::Json data() const override;

    // The folder holding the data directory (what the constructor took as
    // `base`) and the credential store: a second store of the same files
    // is built from these.
    std::filesystem::path base() const;
    std::shared_ptr<CredentialStore> credential_store() const;

    // --- characters ---------------------------------------------------------
    // The user's alias from `character_aliases`, trimmed, or "".
    std::string character_alias(std::string_view character_id) const override;
    // Stores the name trimmed and cut to 24 characters (empty removes the
    // alias), then saves (the result is not reported).
    void set_character_alias(std::string_view character_id, std::string_view name) override;
    // The alias, else the catalogue's display name: every text that shows a
    // character's name to the user or gives it to a model uses this.
    std::string character_display_name(std::string_view character_id) const override;
    // The profile object in `character_profiles`, or an empty object.
    json::Json character_profile(std::string_view character_id) const override;

    // --- click talk ---------------------------------------------------------
    // The profile's `click_talk_bindings` object, or an empty object.
    json::Json click_talk_bindings(std::string_view character_id) const override;
    // The lines bound to that click animation, or an empty list.
    json::Json click_talk_texts_for(std::string_view character_id,
                                    std::string_view action_id) const override;
    // Stores the bindings in the character's profile, cleans
    // `character_profiles`, then saves (the result is not reported).
    void set_click_talk_bindings(std::string_view character_id,
                                 const json::Json& bindings) override;

    // --- chat ---------------------------------------------------------------
    // The chat model of the `chat` group.
    chat::ChatSettings chat_settings() const override;
    // Replaces the `chat` group by the settings including the plaintext
    // keys: they stay in memory, and saving strips them.
    void set_chat_settings(const chat::ChatSettings& settings) override;
    // The credential store's value under the provider's `api_key_ref`, or
    // else the provider's in-memory plaintext `api_key`.
    std::string resolve_api_key(const chat::ProviderConfig& provider) const override;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace pet
