// `PetInstance`: the per-pet container of the application shell. It owns
// the pet's configuration view and media libraries, its legacy window when
// the process runs the legacy topology, and routes the window-level
// operations: chat and settings opens, bubble quiet-down while settings are
// open, the autostart check and the pet-hidden notice.
//
// The shell creates exactly one, for slot 0. In the overlay topology it
// never gets a window; the overlay shell asks it for libraries.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QObject>

#include "pet/app/app_services.h"

namespace pet {
class SlotRoutedConfig;
}
namespace pet::media {
class ClipLibrary;
}

namespace pet::app {

class AppShell;

// What a library is built from: the character and the knobs read from the
// pet's configuration (PetInstance::create_library fills every field).
struct LibraryRequest {
    std::string character_id;
    std::string prewarm_policy;
    bool prewarm_enabled = false;
    long long first_frame_budget = 0;
};

// Throws media::MissingAssetsError when the character cannot be loaded.
using LibraryFactory =
    std::function<std::unique_ptr<media::ClipLibrary>(const LibraryRequest& request)>;

// The product's factory: a MovieLibrary with the first-frame budget set and
// its warm-ups scheduled.
std::unique_ptr<media::ClipLibrary> make_movie_library(const LibraryRequest& request);

class PetInstance {
  public:
    PetInstance(AppShell& shell, std::shared_ptr<SlotRoutedConfig> config, int slot);
    ~PetInstance();
    PetInstance(const PetInstance&) = delete;
    PetInstance& operator=(const PetInstance&) = delete;

    const std::shared_ptr<SlotRoutedConfig>& config() const { return config_; }
    int slot_id() const { return slot_; }
    PetWindowPort* win() const { return win_.get(); }
    // `character` of the pet's profile, the default character when unset.
    std::string character() const;
    bool enable_chat() const;
    bool chat_build_capable() const;

    // Throws what the factory throws; the caller decides on a fallback.
    std::unique_ptr<media::ClipLibrary> create_library(const std::string& character_id);
    media::ClipLibrary* library() const { return library_.get(); }

    // Builds, wires and shows a new window over `library` (else a new one),
    // replaces the current window, and retires the old one on the next turn
    // of the event loop.
    PetWindowPort& build_window(const std::string& character_id,
                                std::unique_ptr<media::ClipLibrary> library = nullptr,
                                bool with_tray = true);
    void wire_window(PetWindowPort& window);

    // Hides the window and lets it go on the next turn of the event loop;
    // the libraries and every shared service stay.
    void close_window();
    bool in_process_settings_open() const { return in_process_settings_open_; }

    // Chat opens; each waits for an open popup menu to close first.
    void open_chat();
    void open_legacy_chat();
    void open_modern_chat();
    void open_quick_chat();
    void open_chat_settings();
    void open_modern_settings(const std::optional<std::string>& page = std::nullopt);
    // The dialogs' finish handlers.
    void on_chat_settings_finished();
    void on_modern_settings_finished();
    // Bubbles stay quiet while any settings window is open.
    void update_bubble_suppression_for_settings();
    bool pending_open(const std::string& key) const { return pending_opens_.count(key) > 0; }

    // Writes or removes the autostart entry; a failed write is told in a
    // bubble when a window is at hand.
    bool set_autostart(bool on, PetHost* window = nullptr);
    void check_autostart_wanted();
    void notify_pet_hidden();

  private:
    // Runs `open` now when no popup menu is open; else once the popup has
    // closed, with one retry per key however often it is asked.
    void open_after_popup(const std::string& key, std::function<void()> open);
    void retry_after_popup(const std::string& key, std::function<void()> open);
    PetHost* chat_host() const;
    void open_chat_style(ChatStyle style, const char* key);

    AppShell& shell_;
    std::shared_ptr<SlotRoutedConfig> config_;
    int slot_;
    std::unique_ptr<media::ClipLibrary> library_;
    std::unique_ptr<PetWindowPort> win_;
    bool in_process_settings_open_ = false;
    bool chat_settings_open_ = false;
    std::set<std::string> pending_opens_;
    // Context of the retry timers: they die with the instance.
    QObject timers_;
};

}  // namespace pet::app
