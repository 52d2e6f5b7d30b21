// What a pet or a settings window reads and writes its settings through:
// either a plain `Config` (one configuration file) or a routed per-pet view
// that sends each key to the pet's slot profile or to the main
// configuration. Callers that only read and write settings hold this.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_settings.h"

namespace pet {

class ConfigView {
  public:
    virtual ~ConfigView() = default;

    virtual const std::filesystem::path& dir() const = 0;
    virtual const std::string& instance_id() const = 0;
    virtual const std::filesystem::path& path() const = 0;

    virtual bool reload() = 0;
    virtual bool has_local_changes() const = 0;
    virtual std::pair<bool, std::string> discard_unsaved_drafts() = 0;
    virtual bool reset_to_defaults() = 0;

    virtual json::Json get(std::string_view key,
                           const json::Json& default_value = nullptr) const = 0;
    virtual bool contains(std::string_view key) const = 0;
    virtual void set(std::string_view key, json::Json value) = 0;
    virtual bool save() = 0;
    // The effective settings as one map.
    virtual json::Json data() const = 0;

    virtual std::string character_alias(std::string_view character_id) const = 0;
    virtual void set_character_alias(std::string_view character_id, std::string_view name) = 0;
    virtual std::string character_display_name(std::string_view character_id) const = 0;
    virtual json::Json character_profile(std::string_view character_id) const = 0;

    virtual json::Json click_talk_bindings(std::string_view character_id) const = 0;
    virtual json::Json click_talk_texts_for(std::string_view character_id,
                                            std::string_view action_id) const = 0;
    virtual void set_click_talk_bindings(std::string_view character_id,
                                         const json::Json& bindings) = 0;

    virtual chat::ChatSettings chat_settings() const = 0;
    virtual void set_chat_settings(const chat::ChatSettings& settings) = 0;
    virtual std::string resolve_api_key(const chat::ProviderConfig& provider) const = 0;
};

}  // namespace pet
