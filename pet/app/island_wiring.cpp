#include "pet/app/island_wiring.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "pet/app/multi_window_proxy.h"
#include "pet/base/logging.h"

namespace pet::app {

namespace {

bool member_flag(const json::Json& group, const char* key, bool fallback) {
    const auto found = group.find(key);
    return found != group.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

// Points at whichever pet the shell answered last; the balance holds it
// only while it asks.
class HostSpeaker final : public island::BalanceSpeaker {
  public:
    PetHost* host = nullptr;
    bool is_visible() const override { return host->is_visible(); }
    bool show_bubble(const std::string& text, int duration_ms) override {
        return host->show_bubble(text, duration_ms);
    }
    bool show_balance_bubble(const std::string& text, const island::BalanceSubtitle& subtitle,
                             int duration_ms) override {
        return host->show_bubble(text, duration_ms, subtitle.text, subtitle.rich);
    }
    void request_link_anim(const std::string& name) override {
        if (PresentationTarget* target = host->presentation_target()) {
            target->request_link_anim(QString::fromStdString(name));
        }
    }
};

}  // namespace

island::AskingPet balance_speaker(std::function<PetHost*()> pet) {
    if (!pet) {
        return {};
    }
    auto speaker = std::make_shared<HostSpeaker>();
    return [pet = std::move(pet), speaker]() -> island::BalanceSpeaker* {
        speaker->host = pet();
        return speaker->host != nullptr ? speaker.get() : nullptr;
    };
}

IslandSettings island_settings_of(const json::Json& group) {
    if (!group.is_object()) {
        return IslandSettings{false, true, false};
    }
    return IslandSettings{member_flag(group, "enabled", true),
                          member_flag(group, "collision_enabled", true),
                          member_flag(group, "hidden_chat", true)};
}

bool aggregate_pet_visible(bool overlay, const std::vector<HostPets>& hosts,
                           const std::vector<bool>& legacy_windows) {
    if (!overlay) {
        for (const bool visible : legacy_windows) {
            if (visible) {
                return true;
            }
        }
        return false;
    }
    if (std::none_of(hosts.begin(), hosts.end(),
                     [](const HostPets& host) { return host.window_visible; })) {
        return false;
    }
    bool any_list = false;
    for (const HostPets& host : hosts) {
        if (!host.sprites) {
            continue;
        }
        any_list = true;
        if (std::find(host.sprites->begin(), host.sprites->end(), true) != host.sprites->end()) {
            return true;
        }
    }
    // A shown window without any pet list counts as visible.
    return !any_list;
}

IslandWiring::IslandWiring(IslandWiringDeps deps, island::BalanceDeps balance)
    : deps_(std::move(deps)) {
    if (!deps_.subsystem) {
        deps_.subsystem = std::make_shared<IslandSubsystem>();
    }
    balance.island_card = [this]() -> island::BalanceCard* { return live_island(); };
    balance.chat_enabled = deps_.enable_chat;
    balance_ = std::make_shared<island::BalanceChecks>(std::move(balance));
}

IslandWiring::~IslandWiring() {
    // A late balance answer must not reach an island being torn down.
    balance_->shutdown();
}

IslandSettings IslandWiring::settings() const {
    return island_settings_of(deps_.island_group ? deps_.island_group() : json::Json());
}

IslandWindow* IslandWiring::live_island() const {
    return island_ && island_->alive() ? island_.get() : nullptr;
}

bool IslandWiring::aggregate_visible() const {
    const PetsSurface& pets = deps_.pets;
    return aggregate_pet_visible(pets.overlay, pets.hosts ? pets.hosts() : std::vector<HostPets>{},
                                 pets.legacy_windows ? pets.legacy_windows() : std::vector<bool>{});
}

void IslandWiring::sync() {
    const IslandSettings island_settings = settings();
    const bool enabled = island_settings.enabled && deps_.module_active && deps_.module_active();
    if (!enabled) {
        // The object stays: switching on shows the same island again.
        if (IslandWindow* island = live_island()) {
            island->hide();
        }
        if (deps_.pets.overlay && deps_.pets.attach_island) {
            deps_.pets.attach_island(nullptr);
        }
        sync_collision(island_settings);
        return;
    }
    if (!island_) {
        IslandSignals handlers;
        handlers.clicked = [this] { toggle_pet_from_island(); };
        handlers.toggle_pet_requested = [this] { toggle_pet_from_island(); };
        handlers.open_chat_requested = [this] { open_chat_from_island(); };
        handlers.open_settings_requested = [this] {
            if (deps_.open_settings) {
                deps_.open_settings();
            }
        };
        handlers.chat_requested = [this] { chat_from_island(); };
        handlers.card_expanded = [this] { balance_->quiet_refresh(); };
        island_ = deps_.subsystem->make_island(std::move(handlers));
        if (deps_.enable_chat && deps_.subscribe_replies) {
            deps_.subscribe_replies(
                [this](const std::string& text) { on_global_chat_finished(text); });
        }
    }
    if (IslandWindow* island = live_island()) {
        island->refresh_from_config();
        island->set_pet_visible(aggregate_visible());
        island->show();
        if (deps_.pets.overlay && deps_.pets.attach_island) {
            deps_.pets.attach_island(island_settings.collision_enabled ? island : nullptr);
        }
    }
    sync_collision(island_settings);
}

void IslandWiring::sync_collision(const IslandSettings& island_settings) {
    // The overlay's wall lives with the overlay shell.
    if (deps_.pets.overlay) {
        return;
    }
    if (!island_settings.collision_enabled || !island_) {
        if (collision_) {
            collision_->stop();
        }
        return;
    }
    if (!collision_) {
        collision_ = deps_.subsystem->make_collision(*island_);
    }
    try {
        collision_->start();
    } catch (const std::exception& error) {
        log::warning(std::string("启动灵动岛碰撞体失败: ") + error.what());
    }
}

void IslandWiring::stop_collision() {
    if (collision_) {
        collision_->stop();
    }
}

void IslandWiring::close_chat_bubble() {
    std::shared_ptr<IslandChatBubble> bubble = std::move(bubble_);
    if (bubble && bubble->alive()) {
        bubble->close();
    }
}

void IslandWiring::set_kyv_state(const std::string& state) {
    if (IslandWindow* island = live_island()) {
        island->set_kyv_state(state);
    }
}

void IslandWiring::main_character_changed(const std::string& character_id) {
    if (bubble_ && bubble_->alive()) {
        bubble_->switch_character(character_id);
    }
}

bool IslandWiring::interactive() const {
    if (!deps_.module_active || !deps_.module_active()) {
        return false;
    }
    IslandWindow* island = live_island();
    if (island == nullptr || !settings().enabled) {
        return false;
    }
    try {
        return island->visible();
    } catch (...) {
        return false;
    }
}

bool IslandWiring::chat_available() const {
    return deps_.enable_chat && deps_.subsystem->has_chat_bubble() && interactive() &&
           settings().hidden_chat;
}

IslandChatBubble& IslandWiring::ensure_bubble() {
    if (!bubble_) {
        IslandChatBubbleHooks hooks;
        hooks.show_pets = [this] { show_pets_from_island_chat(); };
        hooks.open_full_chat = [this] {
            if (deps_.open_full_chat) {
                deps_.open_full_chat();
            }
        };
        bubble_ = deps_.subsystem->make_chat_bubble(std::move(hooks));
    }
    return *bubble_;
}

void IslandWiring::show_island_chat(bool activate, const std::optional<std::string>& reply_text) {
    IslandWindow* island = live_island();
    if (!chat_available() || island == nullptr) {
        return;
    }
    ensure_bubble().show_for_island(*island, activate, reply_text);
}

bool IslandWiring::feedback(const std::string& text, const std::string& subtitle, int duration_ms) {
    IslandWindow* island = live_island();
    if (aggregate_visible() || !chat_available() || island == nullptr) {
        return false;
    }
    IslandChatBubble& bubble = ensure_bubble();
    // A preview would void the running request's answer: dropped, not
    // queued.
    if (bubble.request_in_flight()) {
        return false;
    }
    bubble.show_feedback(*island, text, subtitle, duration_ms);
    return true;
}

void IslandWiring::on_global_chat_finished(const std::string& text) {
    IslandWindow* island = live_island();
    if (island == nullptr) {
        return;
    }
    island->set_last_message(text);
    island->notify_event("reply");
    if (aggregate_visible() || !chat_available()) {
        return;
    }
    if (bubble_ && bubble_->alive() && bubble_->visible()) {
        return;
    }
    if (deps_.pets.chat_window_visible && deps_.pets.chat_window_visible()) {
        return;
    }
    show_island_chat(false, text);
}

void IslandWiring::show_pets_from_island_chat() {
    const PetsSurface& pets = deps_.pets;
    if (pets.overlay) {
        if (pets.set_pets_visible) {
            pets.set_pets_visible(true);
        }
        // All pets hidden one by one leave the island as the only handle:
        // it brings every one back. Some still shown: the user's choices
        // stay.
        if (!aggregate_visible() && pets.show_every_sprite) {
            pets.show_every_sprite();
        }
    } else if (pets.set_legacy_windows_visible) {
        pets.set_legacy_windows_visible(true);
    }
    if (IslandWindow* island = live_island()) {
        island->set_pet_visible(true);
    }
    if (bubble_ && bubble_->alive()) {
        bubble_->close();
    }
}

void IslandWiring::toggle_pet_from_island() {
    const PetsSurface& pets = deps_.pets;
    if (pets.overlay) {
        if (pets.toggle_pets) {
            pets.toggle_pets();
        }
        // The island routes its next click by what it was told here.
        if (IslandWindow* island = live_island()) {
            island->set_pet_visible(aggregate_visible());
        }
        return;
    }
    const std::vector<bool> windows =
        pets.legacy_windows ? pets.legacy_windows() : std::vector<bool>{};
    if (windows.empty()) {
        return;
    }
    const bool show = !aggregate_pet_visible(false, {}, windows);
    if (pets.set_legacy_windows_visible) {
        pets.set_legacy_windows_visible(show);
    }
    if (IslandWindow* island = live_island()) {
        island->set_pet_visible(show);
    }
}

void IslandWiring::open_chat_from_island() {
    if (!deps_.enable_chat) {
        // No chat in this build: a short upward wobble says so.
        if (IslandWindow* island = live_island()) {
            island->bump(1.5, 0.0, -1.0);
        }
        return;
    }
    if (!aggregate_visible() && chat_available()) {
        show_island_chat(true);
        return;
    }
    if (deps_.open_quick_chat) {
        deps_.open_quick_chat();
    }
}

void IslandWiring::chat_from_island() {
    if (!chat_available()) {
        // The island is the only surface left: a click must have an effect.
        show_pets_from_island_chat();
        return;
    }
    if (bubble_ && bubble_->alive() && bubble_->visible()) {
        bubble_->close();
        return;
    }
    show_island_chat(true);
}

}  // namespace pet::app
