#include "pet/app/island_subsystem.h"

#include <QCoreApplication>
#include <QPointer>

#include "pet/app/island_chat_adapter.h"
#include "pet/app/island_wall_bridge.h"
#include "pet/app/quiet_state.h"
#include "pet/config_schema/config_groups.h"
#include "pet/island/dynamic_island.h"
#include "pet/media/catalogue.h"
#include "pet/monitors/system_metric_sources.h"

namespace pet::app {

namespace {

// The shell's handle on the capsule: the window may be gone at quit
// before the shell lets go of it.
class DynamicIslandWindow final : public IslandWindow {
  public:
    explicit DynamicIslandWindow(island::DynamicIsland* island) : island_(island) {}
    ~DynamicIslandWindow() override {
        // A task still pending at quit can hold the shell's services until
        // the application object itself goes; a window deleted then would
        // touch a platform already torn down, so it is left to the end.
        if (!QCoreApplication::closingDown()) {
            delete island_.data();
        }
    }
    bool alive() const override { return !island_.isNull(); }
    bool visible() const override { return island_ && island_->isVisible(); }
    QWidget* window_widget() const override { return island_.data(); }
    void show() override {
        if (island_) {
            island_->show();
        }
    }
    void hide() override {
        if (island_) {
            island_->hide();
        }
    }
    void refresh_from_config() override {
        if (island_) {
            island_->refresh_from_config();
        }
    }
    void set_pet_visible(bool visible) override {
        if (island_) {
            island_->set_pet_visible(visible);
        }
    }
    void set_last_message(const std::string& text) override {
        if (island_) {
            island_->set_last_message(text);
        }
    }
    void set_balance_info(const std::string& tier_hint, const std::string& text) override {
        if (island_) {
            island_->set_balance_info(tier_hint, text);
        }
    }
    void notify_event(const std::string& event) override {
        if (island_) {
            island_->notify_event(event);
        }
    }
    void bump(double strength, double dir_x, double dir_y) override {
        if (island_) {
            island_->bump(strength, dir_x, dir_y);
        }
    }
    void set_kyv_state(const std::string& state) override {
        if (island_) {
            island_->set_kyv_state(state);
        }
    }

    std::shared_ptr<overlay::IslandSurface> wall_surface() override {
        if (!island_) {
            return nullptr;
        }
        if (!wall_surface_) {
            wall_surface_ = std::make_shared<IslandWallSurface>(island_.data());
        }
        return wall_surface_;
    }

  private:
    QPointer<island::DynamicIsland> island_;
    std::shared_ptr<IslandWallSurface> wall_surface_;
};

void connect_handler(island::DynamicIsland* island, void (island::DynamicIsland::*signal)(),
                     std::function<void()> handler) {
    if (handler) {
        QObject::connect(island, signal, island, std::move(handler));
    }
}

}  // namespace

std::string MainIslandConfig::character_display_name() const {
    const json::Json stored = config_->get("character", "");
    std::string id = character_ ? character_() : std::string();
    if (id.empty() && stored.is_string()) {
        id = stored.get<std::string>();
    }
    if (id.empty()) {
        id = media::DEFAULT_CHARACTER;
    }
    return config_->character_display_name(id);
}

std::optional<double> MainIslandConfig::coordinate(const json::Json& value) const {
    const json::Json clean = config::clean_island_coordinate(value);
    if (!clean.is_number()) {
        return std::nullopt;
    }
    return clean.get<double>();
}

std::shared_ptr<IslandWindow> DynamicIslandSubsystem::make_island(IslandSignals handlers) {
    auto config = std::make_shared<MainIslandConfig>(parts_.config, parts_.character);
    auto* island = new island::DynamicIsland(std::move(config), parts_.native);
    island->set_quiet_check([](bool also_on_fullscreen) {
        return shared_quiet_state().suppression_active(also_on_fullscreen);
    });
    island->set_chat_available(parts_.chat);
    if (parts_.icon) {
        island->set_icon_provider(parts_.icon);
    }
    if (parts_.identity) {
        island->set_identity_provider(parts_.identity);
    }
    island->set_metric_sources(std::make_shared<monitors::SystemMetricSources>());
    connect_handler(island, &island::DynamicIsland::clicked, handlers.clicked);
    connect_handler(island, &island::DynamicIsland::toggle_pet_requested,
                    handlers.toggle_pet_requested);
    connect_handler(island, &island::DynamicIsland::open_chat_requested,
                    handlers.open_chat_requested);
    connect_handler(island, &island::DynamicIsland::open_settings_requested,
                    handlers.open_settings_requested);
    connect_handler(island, &island::DynamicIsland::chat_requested, handlers.chat_requested);
    connect_handler(island, &island::DynamicIsland::card_expanded, handlers.card_expanded);
    return std::make_shared<DynamicIslandWindow>(island);
}

std::shared_ptr<IslandChatBubble> DynamicIslandSubsystem::make_chat_bubble(
    IslandChatBubbleHooks hooks) {
    std::shared_ptr<ConfigView> identity = parts_.chat_identity ? parts_.chat_identity() : nullptr;
    if (!identity) {
        identity = parts_.config;
    }
    return make_island_chat_bubble(std::move(identity), std::move(hooks));
}

}  // namespace pet::app
