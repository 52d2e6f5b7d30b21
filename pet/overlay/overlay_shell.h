// The product shell of the overlay topology: the composite windows with
// their screen hosts (one window over all screens, or one per screen), the
// pets mounted with a library each, the one tick driver and the one
// slingshot every window shares.
//
// Coordinates: hosts' bounds, standable rectangles and sprite positions are
// window-local (global logical minus the window's top-left). GUI thread
// only.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pet/motion/slingshot_controller.h"
#include "pet/overlay/character_fallback.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/screen_layout.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/tick_driver.h"

namespace pet::overlay {

using SpriteFactory = std::function<std::unique_ptr<motion::PetSprite>(
    media::ClipLibrary* library, const QPointF& pos, double scale)>;

struct OverlayShellOptions {
    // Without one, the primary screen; one the application does not list is
    // the only screen the shell works with.
    QScreen* home_screen = nullptr;
    // The main configuration: "allow_cross_screen" (read once, here),
    // "character", "slingshot_enabled".
    motion::SettingReader config;
    // The feature switch "cross_screen".
    bool cross_screen_feature = true;
    std::filesystem::path config_dir;
    // The remembered active set, in its order.
    std::vector<int> active_slots{0};
    // Why slot 0's own profile cannot be trusted, when it cannot.
    std::optional<QString> slot0_diagnosis;
    LibraryLoader load_library;
    // The character a slot's profile names; empty means the built-in one.
    std::function<std::string(int slot)> character_of;
    // Writes a slot's character back; by default into its profile file.
    std::function<CharacterWriter(int slot)> character_writer;
    // By default a PetSprite over the library.
    SpriteFactory sprite_factory;
    bool macos = false;
};

class OverlayShell : public QObject {
    Q_OBJECT

  public:
    // Builds the hosts and mounts the remembered pets; slot 0's failure to
    // mount propagates, another slot's is logged and skipped.
    explicit OverlayShell(OverlayShellOptions options, QObject* parent = nullptr);
    ~OverlayShell() override;

    // Shows and starts every window once.
    void start();
    bool started() const { return started_; }

    TickDriver* driver() const { return driver_; }
    motion::SlingshotController& slingshot() { return slingshot_; }
    bool cross_screen_allowed() const { return cross_screen_allowed_; }
    bool multi_mode() const { return multi_mode_; }
    std::vector<QScreen*> screens() const;

    // --- hosts -----------------------------------------------------------
    std::vector<ScreenHost*> hosts() const;
    ScreenHost* main_host() const;
    // The host whose window holds the sprite, else the main host.
    ScreenHost* host_for_sprite(const motion::PetSprite* sprite) const;
    // The host whose window holds the sprite, else nothing.
    ScreenHost* host_of(const motion::PetSprite* sprite) const;
    // Nothing for a screen not in the list; the main host in single mode.
    ScreenHost* host_for_screen(const QScreen* screen) const;

    // --- geometry ----------------------------------------------------------
    bool wants_multi_window() const;
    QRect desktop_bounds(const QScreen* home = nullptr) const;
    QRect host_window_rect(const QScreen* screen) const;
    std::vector<StandableRect> activity_rects(bool multi) const;
    std::vector<StandableRect> host_activity(const ScreenHost& host) const;
    QScreen* screen_at_global(const QPointF& point) const;
    QScreen* screen_of_sprite(const motion::PetSprite* sprite) const;
    // What a host's edge probe treats as the screen edges: in per-screen
    // mode all screens together, so the seam to a neighbour is no edge.
    QRect probe_bounds(const ScreenHost& host) const;
    // Every sprite's home screen from where it stands; each window then
    // feeds its sprites' pixel ratios. Runs after every tick's advance.
    void sync_sprite_screens();

    // --- pets --------------------------------------------------------------
    // Every mounted sprite with its slot, in mount order (slot 0 first).
    std::vector<motion::PetSprite*> all_sprites() const;
    std::optional<int> slot_of(const motion::PetSprite* sprite) const;
    media::ClipLibrary* library_of(const motion::PetSprite* sprite) const;
    // Whether the slot's character fell back to the built-in one.
    bool fell_back(int slot) const;
    // Why nothing could be mounted; empty while a pet is mounted.
    QString no_pets_reason() const;

  signals:
    // Nothing could be mounted; the tray and the recovery window show it.
    void no_pets(const QString& reason);

  private:
    struct Pet {
        int slot;
        std::unique_ptr<media::ClipLibrary> library;
        std::unique_ptr<motion::PetSprite> sprite;
        bool fell_back;
    };

    std::vector<ScreenFacts> facts() const;
    std::optional<std::size_t> index_of(const QScreen* screen) const;
    ScreenHost& create_host(QScreen* screen);
    void mount_slot(int slot);
    void announce_no_pets_if_empty();

    OverlayShellOptions options_;
    QPointer<QScreen> initial_screen_;
    std::vector<QPointer<QScreen>> screen_list_;
    bool cross_screen_allowed_ = false;
    bool multi_mode_ = false;
    bool mixed_dpr_logged_ = false;
    bool started_ = false;
    QPointer<TickDriver> driver_;
    motion::SlingshotController slingshot_;
    std::vector<std::unique_ptr<ShellOverlayWindow>> windows_;
    std::vector<std::unique_ptr<ScreenHost>> hosts_;
    std::vector<Pet> pets_;
};

// A copy of what the sprite shows: its rendered frame, else its clip's
// current image; nothing before the first frame.
std::optional<QPixmap> sprite_current_pixmap(const motion::PetSprite& sprite);
// The frame's opaque part scaled into a size × size square: frames are the
// whole canvas, and scaled uncropped the character is a few pixels.
QPixmap crop_icon_pixmap(const QPixmap& pixmap, int size);

}  // namespace pet::overlay
