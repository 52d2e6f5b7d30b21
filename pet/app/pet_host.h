// The pet surfaces the application shell and its services talk to when they
// talk to "the pet": a legacy window (one native window per pet), the
// overlay shell (composite windows drawing every pet), or the placeholder
// host when there is neither.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPixmap>
#include <QRect>
#include <QStringList>

#include "pet/app/pet_actions.h"

namespace pet {
class ConfigView;
}

namespace pet::overlay {
class IslandSurface;
class OverlayWindow;
}  // namespace pet::overlay

namespace pet::sprite {
class PetSprite;
}

namespace pet::app {

class PresentationTarget;

class PetHost {
  public:
    virtual ~PetHost() = default;
    virtual bool is_visible() const = 0;
    virtual QRect visible_content_rect() const = 0;
    // True when the bubble (alert) reached the screen.
    virtual bool show_bubble(const std::string& text, int duration_ms) = 0;
    // The same with a second line beneath (rich: HTML); a host whose
    // bubble has no such line shows the text alone.
    virtual bool show_bubble(const std::string& text, int duration_ms,
                             const std::string& /*subtitle*/, bool /*rich*/) {
        return show_bubble(text, duration_ms);
    }
    virtual bool show_alert(const std::string& text) = 0;
    virtual void resolve_alert() = 0;
    virtual void hold_bubble() = 0;
    virtual void set_bubble_suppressed(bool suppressed) = 0;
    virtual double scale() const = 0;
    // What the process-wide services present on; null: nothing.
    virtual PresentationTarget* presentation_target() { return nullptr; }
};

// A host that is shown nowhere and shows nothing; it only remembers whether
// its bubbles are suppressed. The stand-ins of every surface build on it.
template <typename Surface>
class SilentHost : public Surface {
  public:
    bool is_visible() const override { return false; }
    QRect visible_content_rect() const override { return {}; }
    bool show_bubble(const std::string&, int) override { return false; }
    bool show_alert(const std::string&) override { return false; }
    void resolve_alert() override {}
    void hold_bubble() override {}
    void set_bubble_suppressed(bool suppressed) override { bubble_suppressed_ = suppressed; }
    double scale() const override { return 1.0; }
    bool bubble_suppressed() const { return bubble_suppressed_; }

  private:
    bool bubble_suppressed_ = false;
};

// Stands in for a pet when there is neither a legacy window nor an overlay
// shell, so that reminder services that look for "the pet" keep working.
class EmptyPetHost final : public SilentHost<PetHost> {
  public:
    explicit EmptyPetHost(std::shared_ptr<ConfigView> cfg) : cfg_(std::move(cfg)) {}
    const std::shared_ptr<ConfigView>& cfg() const { return cfg_; }

  private:
    std::shared_ptr<ConfigView> cfg_;
};

// What a legacy pet window calls back into beyond its menu commands; an
// empty member hides what depends on it.
struct PetWindowHooks {
    std::function<void(const std::string&)> switch_character;
    bool chat_build_capable = false;
    std::function<void()> open_quick_chat;
    std::function<void()> open_chat_settings;
    std::function<void(const std::string&, const std::string&)> look_synced;
    std::function<bool()> screen_capture_island;  // true while an island window exists
    std::function<void(const std::optional<std::string>&)> open_modern_settings;
    std::function<bool(const std::string&)> hidden_bubble_redirect;
    std::function<bool()> island_feedback_available;
    std::function<void()> settings_reset;
    std::function<void(const std::string&)> self_talk_speak;
    std::function<void()> user_interaction;
    std::function<void()> restore_fun_windows;
    std::function<void()> hidden;
    std::function<void()> exit_window;
};

// A legacy pet window (one native window per pet).
class PetWindowPort : public PetHost {
  public:
    // The context menu's commands, by action id.
    virtual PetActions& actions() = 0;
    virtual PetWindowHooks& hooks() = 0;
    // Whether the window can look at the screen for the chat.
    virtual bool offers_look_at_screen() const = 0;
    virtual void look_at_screen() = 0;
    virtual void install_drop_handlers() = 0;
    virtual void show() = 0;
    // Hidden without the pet-hidden notice.
    virtual void hide_quietly() = 0;

    // --- the end of the process (each may throw; the shell isolates it) ---
    virtual void save_position() {}
    // Shuts the window's agent link manager down when it has one.
    virtual void shutdown_agent_link() {}
    // Saves the session of the classic chat, modern chat and quick chat
    // bubble that hold one and a session store.
    virtual void save_chat_sessions() {}
    // Session end: pause, mark closing, stop lyric polling, detach decode
    // sessions. Saves nothing.
    virtual void match_shutdown() {}
};

// The stand-in legacy window: shows nothing, but is shown and hidden.
class NullPetWindow : public SilentHost<PetWindowPort> {
  public:
    bool is_visible() const override { return shown_; }
    PetActions& actions() override { return actions_; }
    PetWindowHooks& hooks() override { return hooks_; }
    bool offers_look_at_screen() const override { return false; }
    void look_at_screen() override {}
    void install_drop_handlers() override {}
    void show() override { shown_ = true; }
    void hide_quietly() override { shown_ = false; }

  private:
    PetActions actions_;
    PetWindowHooks hooks_;
    bool shown_ = false;
};

// One screen's window of the overlay: whether it is shown, and whether each
// of its pets is.
struct ScreenPets {
    bool window_visible = false;
    std::vector<bool> sprites;
};

// What one pet's own configuration view says about speaking its
// self-talk.
struct PetVoiceSwitches {
    bool speak_enabled = false;
    bool click_show = false;
};

// The overlay shell (composite windows drawing every pet), as the
// application shell drives it.
class OverlayShellPort : public PetHost {
  public:
    virtual void set_self_talk_speaker(std::function<void(const std::string&)> speak) = 0;
    virtual void start() = 0;
    // Brings the slot's pet to the front; false when no pet is mounted
    // there.
    virtual bool select_slot(int slot) = 0;
    // Every pet's feeding hands its dropped paths to it; empty detaches it.
    virtual void set_file_interpret_offer(std::function<void(const QStringList& paths)> offer) = 0;
    // True when the diagnosis reached the screen as a bubble.
    virtual bool announce_slot0_profile_problem(const std::string& diagnosis) = 0;
    virtual bool has_tray() const = 0;
    // The user's spawn and clear of pets in this topology.
    virtual void spawn_pet() {}
    virtual void clear_spawned_pets() {}
    // The overlay's own quit steps (positions, driver, every library);
    // running them twice does the work once.
    virtual void on_about_to_quit() {}
    // The configuration changed elsewhere: the pets re-read it.
    virtual void refresh_settings() {}
    // --- the pets as the island sees them ---
    virtual std::vector<ScreenPets> pets_on_screens() const { return {}; }
    // Every window with all its pets; a pet hidden alone stays hidden.
    virtual void set_pets_visible(bool /*visible*/) {}
    // Every pet on every screen.
    virtual void show_every_pet() {}
    virtual void toggle_pets_visible() {}
    // Every pet's own view, the main pet's included.
    virtual std::vector<PetVoiceSwitches> pet_voice_switches() const { return {}; }
    // The main pet looks at the screen (the hotkey's entry).
    virtual void look_at_screen() {}
    // The quick chat at the main pet; true when it opened.
    virtual bool open_quick_chat() { return false; }
    // Writes the quick chat's conversation, before the session writers
    // close at quit.
    virtual void save_quick_chat() {}
    // The island becomes the pets' wall; nothing unbinds it.
    virtual void attach_island(std::shared_ptr<overlay::IslandSurface> island) { (void)island; }
    // --- the main pet as a chat window sees it ---
    // The global geometry of the window drawing the main pet; empty
    // without one.
    virtual QRect overlay_geometry() const { return {}; }
    // The main pet's current picture fitted into size × size; null before
    // its first frame.
    virtual QPixmap icon_pixmap(int /*size*/) const { return {}; }
    // Where the main pet's moves are reported: its sprite and the overlay
    // window drawing it, whose position listeners run after a tick that
    // moved it; nulls without a main pet.
    struct MainPetMoves {
        sprite::PetSprite* sprite = nullptr;
        overlay::OverlayWindow* window = nullptr;
    };
    virtual MainPetMoves main_pet_moves() const { return {}; }
};

class NullOverlayShell : public SilentHost<OverlayShellPort> {
  public:
    void set_self_talk_speaker(std::function<void(const std::string&)>) override {}
    void start() override {}
    bool select_slot(int) override { return false; }
    void set_file_interpret_offer(std::function<void(const QStringList&)>) override {}
    bool announce_slot0_profile_problem(const std::string&) override { return false; }
    bool has_tray() const override { return false; }
};

}  // namespace pet::app
