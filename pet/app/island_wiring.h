// The dynamic island as the shell drives it: one process-wide capsule that
// stays while every pet is hidden. The shell shows or hides it by
// configuration, feeds it the pets' aggregate visibility, finished chat
// replies and the balance, and lets its small chat bubble take the pets'
// place while they are hidden.
//
// The island window, its bubble and its wall come from the island
// subsystem through IslandSubsystem; its own methods make stand-ins that
// show nothing and report themselves not visible, so no feedback is ever
// routed to a surface nobody can see.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/app/app_services.h"
#include "pet/base/json_dialect.h"
#include "pet/island/balance_checks.h"

class QWidget;

namespace pet::overlay {
class IslandSurface;
}  // namespace pet::overlay

namespace pet::app {

struct IslandSettings {
    bool enabled = false;
    bool collision_enabled = true;
    bool hidden_chat = false;
};

// The group `dynamic_island`; a group that is not an object reads as
// switched off with its wall on.
IslandSettings island_settings_of(const json::Json& group);

struct IslandSignals {
    std::function<void()> clicked;
    std::function<void()> toggle_pet_requested;
    std::function<void()> open_chat_requested;
    std::function<void()> open_settings_requested;
    std::function<void()> chat_requested;
    std::function<void()> card_expanded;
};

class IslandWindow : public island::BalanceCard {
  public:
    // False once its native window is gone.
    virtual bool alive() const { return true; }
    virtual bool visible() const { return false; }
    virtual void show() {}
    virtual void hide() {}
    virtual void refresh_from_config() {}
    virtual void set_pet_visible(bool /*visible*/) {}
    virtual void set_last_message(const std::string& /*text*/) {}
    // A short wobble: the hit's strength and the unit direction the island
    // is pushed in.
    virtual void bump(double /*strength*/, double /*dir_x*/, double /*dir_y*/) {}
    // The agent host's converged state word.
    virtual void set_kyv_state(const std::string& /*state*/) {}
    // What the overlay's pets need of the island to use it as a wall;
    // nothing when this island cannot be one.
    virtual std::shared_ptr<overlay::IslandSurface> wall_surface() { return nullptr; }
    // The window the chat bubble stands by; none for a stand-in.
    virtual QWidget* window_widget() const { return nullptr; }
};

class IslandChatBubble {
  public:
    virtual ~IslandChatBubble() = default;
    virtual bool alive() const { return true; }
    virtual bool visible() const { return false; }
    virtual void close() {}
    virtual bool request_in_flight() const { return false; }
    // Abandons a running request and takes the character's newest session.
    virtual void switch_character(const std::string& /*character_id*/) {}
    // `activate` false: a preview that takes no focus and collapses alone.
    virtual void show_for_island(IslandWindow& /*island*/, bool /*activate*/,
                                 const std::optional<std::string>& /*reply_text*/) {}
    // A non-focusing preview that a newer feedback replaces.
    virtual void show_feedback(IslandWindow& /*island*/, const std::string& /*text*/,
                               const std::string& /*subtitle*/, int /*duration_ms*/) {}
};

// The wall the legacy pets bump into.
class IslandCollisionBody {
  public:
    virtual ~IslandCollisionBody() = default;
    virtual void start() {}
    virtual void stop() {}
};

struct IslandChatBubbleHooks {
    std::function<void()> show_pets;
    std::function<void()> open_full_chat;
};

class IslandSubsystem {
  public:
    virtual ~IslandSubsystem() = default;
    virtual std::shared_ptr<IslandWindow> make_island(IslandSignals /*handlers*/) {
        return std::make_shared<IslandWindow>();
    }
    // Whether the island's chat bubble exists in this build; without it
    // the island chat counts as unavailable.
    virtual bool has_chat_bubble() const { return true; }
    virtual std::shared_ptr<IslandChatBubble> make_chat_bubble(IslandChatBubbleHooks /*hooks*/) {
        return std::make_shared<IslandChatBubble>();
    }
    virtual std::unique_ptr<IslandCollisionBody> make_collision(IslandWindow& /*island*/) {
        return std::make_unique<IslandCollisionBody>();
    }
};

// One screen's window of the overlay topology: whether it is shown, and
// its pets' visibility when it offers a list of them.
struct HostPets {
    bool window_visible = false;
    std::optional<std::vector<bool>> sprites;
};

// Whether any pet can be seen. Overlay: a shown window with a visible pet
// (a shown window without a pet list counts as visible). Legacy: any
// visible window.
bool aggregate_pet_visible(bool overlay, const std::vector<HostPets>& hosts,
                           const std::vector<bool>& legacy_windows);

struct PetsSurface {
    bool overlay = false;
    std::function<std::vector<HostPets>()> hosts;
    std::function<std::vector<bool>()> legacy_windows;
    // Overlay: every window with all its pets; a pet hidden alone stays so.
    std::function<void(bool)> set_pets_visible;
    // Overlay: every pet on every screen shown.
    std::function<void()> show_every_sprite;
    // Overlay: the shell's own toggle.
    std::function<void()> toggle_pets;
    // Legacy: every window shown or hidden (without notice).
    std::function<void(bool)> set_legacy_windows_visible;
    // Some pet has a chat window open.
    std::function<bool()> chat_window_visible;
    // Overlay: the island as the pets' wall; null detaches it.
    std::function<void(IslandWindow*)> attach_island;
};

struct IslandWiringDeps {
    std::shared_ptr<IslandSubsystem> subsystem = std::make_shared<IslandSubsystem>();
    std::function<bool()> module_active;
    // The group `dynamic_island` held in memory: a switch changed a moment
    // ago counts.
    std::function<json::Json()> island_group;
    bool enable_chat = false;
    PetsSurface pets;
    std::function<void()> open_quick_chat;
    std::function<void()> open_full_chat;
    std::function<void()> open_settings;
    // Adds the island to the chat engine's reply-finished list.
    std::function<void(std::function<void(const std::string&)>)> subscribe_replies;
};

// The balance's view of a pet of the shell, asked afresh each time the
// balance asks; empty stays empty.
island::AskingPet balance_speaker(std::function<PetHost*()> pet);

class IslandWiring final : public IslandPort {
  public:
    IslandWiring(IslandWiringDeps deps, island::BalanceDeps balance);
    ~IslandWiring() override;

    bool interactive() const;
    bool aggregate_visible() const;
    void show_island_chat(bool activate, const std::optional<std::string>& reply_text = {});
    bool feedback(const std::string& text, const std::string& subtitle, int duration_ms);
    void on_global_chat_finished(const std::string& text);
    void show_pets_from_island_chat();
    void toggle_pet_from_island();
    void open_chat_from_island();
    void chat_from_island();
    IslandWindow* island() const { return island_.get(); }
    IslandChatBubble* chat_bubble() const { return bubble_.get(); }
    island::BalanceChecks& balance() { return *balance_; }

    // IslandPort
    void sync() override;
    void stop_collision() override;
    void close_chat_bubble() override;
    void main_character_changed(const std::string& character_id) override;
    bool window_exists() const override { return live_island() != nullptr; }
    bool feedback_bubble(const std::string& text) override { return feedback(text, {}, 3200); }
    bool feedback_available() const override { return chat_available(); }
    bool any_pet_visible() const override { return aggregate_visible(); }
    bool chat_available() const override;
    void open_chat() override { open_chat_from_island(); }
    void apply_balance_timer() override { balance_->apply_timer(); }
    void show_balance() override { balance_->show_balance(); }
    void show_balance_for(std::function<PetHost*()> asking) override {
        balance_->show_balance(balance_speaker(std::move(asking)));
    }
    void set_kyv_state(const std::string& state) override;

  private:
    IslandSettings settings() const;
    IslandWindow* live_island() const;
    IslandChatBubble& ensure_bubble();
    void sync_collision(const IslandSettings& settings);

    IslandWiringDeps deps_;
    std::shared_ptr<IslandWindow> island_;
    std::shared_ptr<IslandChatBubble> bubble_;
    std::unique_ptr<IslandCollisionBody> collision_;
    std::shared_ptr<island::BalanceChecks> balance_;
};

}  // namespace pet::app
