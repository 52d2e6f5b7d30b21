#include "pet/app/island_subsystem.h"

#include <QCoreApplication>
#include <QPointer>

#include "pet/app/island_wall_bridge.h"
#include "pet/config_schema/config_groups.h"
#include "pet/island/dynamic_island.h"
#include "pet/media/catalogue.h"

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
    // The island chat bubble is not built yet, so no click is routed to it.
    island->set_chat_available(false);
    if (parts_.icon) {
        island->set_icon_provider(parts_.icon);
    }
    if (parts_.identity) {
        island->set_identity_provider(parts_.identity);
    }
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

}  // namespace pet::app
