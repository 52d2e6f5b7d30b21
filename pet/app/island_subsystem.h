// The island subsystem the shell builds its island from: the capsule
// window over the main configuration, with the main pet's picture as its
// avatar and the shown pet's name, and its chat bubble over the main pet's
// chat identity. The island's wall comes later; its stand-in stays.
#pragma once

#include <QPixmap>

#include <functional>
#include <memory>
#include <string>

#include "pet/app/island_wiring.h"
#include "pet/config/config.h"
#include "pet/island/island_config.h"

namespace pet::platform {
class NativeWindowApi;
}

namespace pet::app {

// The island's view of the main configuration.
class MainIslandConfig final : public island::IslandConfig {
  public:
    MainIslandConfig(std::shared_ptr<Config> config, std::function<std::string()> character)
        : config_(std::move(config)), character_(std::move(character)) {}
    json::Json get(std::string_view key, const json::Json& default_value) const override {
        return config_->get(key, default_value);
    }
    void set(std::string_view key, json::Json value) override {
        config_->set(key, std::move(value));
    }
    bool save() override { return config_->save(); }
    std::string character_display_name() const override;
    std::string file_name() const override { return config_->path().string(); }
    std::optional<double> coordinate(const json::Json& value) const override;

  private:
    std::shared_ptr<Config> config_;
    std::function<std::string()> character_;
};

struct DynamicIslandParts {
    std::shared_ptr<Config> config;
    platform::NativeWindowApi* native = nullptr;
    // The main pet's character id, for the name shown without a pet view.
    std::function<std::string()> character;
    // The main pet's current picture, 64 px; null while none is ready.
    std::function<QPixmap()> icon;
    // The shown pet's display name.
    std::function<std::string()> identity;
    // Whether this build and run has chat: only then is a click on the
    // island routed to its chat bubble.
    bool chat = false;
    // The view that decides the shared chat identity: the main pet's.
    std::function<std::shared_ptr<ConfigView>()> chat_identity;
};

class DynamicIslandSubsystem final : public IslandSubsystem {
  public:
    explicit DynamicIslandSubsystem(DynamicIslandParts parts) : parts_(std::move(parts)) {}
    std::shared_ptr<IslandWindow> make_island(IslandSignals handlers) override;
    std::shared_ptr<IslandChatBubble> make_chat_bubble(IslandChatBubbleHooks hooks) override;

  private:
    DynamicIslandParts parts_;
};

}  // namespace pet::app
