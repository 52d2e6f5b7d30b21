// A configuration view that hands some keys out as a hand-edited file holds
// them, before any cleaning, for tests of readers that must be defensive.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "pet/config/config.h"
#include "pet/config/config_view.h"

namespace pet::testing {

// Everything but the raw keys goes to the real configuration.
class RawValuesConfig final : public ConfigView {
  public:
    RawValuesConfig(std::shared_ptr<pet::Config> inner, json::Json raw)
        : inner_(std::move(inner)), raw_(std::move(raw)) {}
    const std::filesystem::path& dir() const override { return inner_->dir(); }
    const std::string& instance_id() const override { return inner_->instance_id(); }
    const std::filesystem::path& path() const override { return inner_->path(); }
    bool reload() override { return inner_->reload(); }
    bool has_local_changes() const override { return inner_->has_local_changes(); }
    std::pair<bool, std::string> discard_unsaved_drafts() override {
        return inner_->discard_unsaved_drafts();
    }
    bool reset_to_defaults() override { return inner_->reset_to_defaults(); }
    json::Json get(std::string_view key, const json::Json& fallback) const override {
        const auto found = raw_.find(std::string(key));
        return found != raw_.end() ? *found : inner_->get(key, fallback);
    }
    bool contains(std::string_view key) const override { return inner_->contains(key); }
    void set(std::string_view key, json::Json value) override {
        raw_.erase(std::string(key));
        inner_->set(key, std::move(value));
    }
    bool save() override { return inner_->save(); }
    json::Json data() const override { return inner_->data(); }
    std::string character_alias(std::string_view id) const override {
        return inner_->character_alias(id);
    }
    void set_character_alias(std::string_view id, std::string_view name) override {
        inner_->set_character_alias(id, name);
    }
    std::string character_display_name(std::string_view id) const override {
        return inner_->character_display_name(id);
    }
    json::Json character_profile(std::string_view id) const override {
        return inner_->character_profile(id);
    }
    json::Json click_talk_bindings(std::string_view id) const override {
        return inner_->click_talk_bindings(id);
    }
    json::Json click_talk_texts_for(std::string_view id, std::string_view action) const override {
        return inner_->click_talk_texts_for(id, action);
    }
    void set_click_talk_bindings(std::string_view id, const json::Json& bindings) override {
        inner_->set_click_talk_bindings(id, bindings);
    }
    pet::chat::ChatSettings chat_settings() const override { return inner_->chat_settings(); }
    void set_chat_settings(const pet::chat::ChatSettings& settings) override {
        inner_->set_chat_settings(settings);
    }
    std::string resolve_api_key(const pet::chat::ProviderConfig& provider) const override {
        return inner_->resolve_api_key(provider);
    }

  private:
    std::shared_ptr<pet::Config> inner_;
    json::Json raw_;
};

}  // namespace pet::testing
