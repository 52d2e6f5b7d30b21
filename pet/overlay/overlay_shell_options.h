// What the overlay shell is built with, shared by the owners it wires: the
// screen topology, the pet roster, geometry persistence and the drag
// hand-over each read the part that is theirs.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QScreen>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/overlay/character_fallback.h"
#include "pet/overlay/compositor_gate.h"
#include "pet/overlay/island_wall.h"
#include "pet/overlay/quick_chat_port.h"
#include "pet/overlay/screen_look.h"
#include "pet/overlay/sprite_chains.h"
#include "pet/overlay/sprite_sounds.h"
#include "pet/sprite/slingshot_controller.h"

namespace pet {
class Config;
}  // namespace pet

namespace pet::media {
class DecodeFanoutHub;
}  // namespace pet::media

namespace pet::sprite {
class PetSprite;
}  // namespace pet::sprite

namespace pet::platform {
class NativeWindowApi;
}  // namespace pet::platform

namespace pet::overlay {

using SpriteFactory = std::function<std::unique_ptr<sprite::PetSprite>(
    media::ClipLibrary* library, const QPointF& pos, double scale)>;

struct LibraryOps {
    std::function<void(media::ClipLibrary&)> shutdown;
    std::function<void(media::ClipLibrary&)> stop_all_clips;
    std::function<void(media::ClipLibrary&)> cancel_provision;
    std::function<void(media::ClipLibrary&)> pause_warm;
    std::function<void(media::ClipLibrary&)> resume_warm;
};

// shutdown, stop_all_clips, … of the product's MovieLibrary; a library of
// another kind is left alone.
LibraryOps product_library_ops();

struct OverlayShellOptions {
    // Without one, the primary screen; one the application does not list is
    // the only screen the shell works with.
    QScreen* home_screen = nullptr;
    // The main configuration: "allow_cross_screen" (read once, here),
    // "character", "slingshot_enabled", "edge_probe_enabled",
    // "golden_spin_on_click", "golden_spin_direct".
    SettingReader config;
    // The feature switch "cross_screen".
    bool cross_screen_feature = true;
    std::filesystem::path config_dir;
    // The remembered active set, in its order.
    std::vector<int> active_slots{0};
    // Why slot 0's own profile cannot be trusted, when it cannot.
    std::optional<QString> slot0_diagnosis;
    LibraryLoader load_library;
    // The process's decode hub, through which pets showing the same idle
    // share one decoder; none: each pet decodes its own.
    media::DecodeFanoutHub* decode_hub = nullptr;
    // The character a slot's profile names; empty means the built-in one.
    std::function<std::string(int slot)> character_of;
    // Writes a slot's character back; by default into its profile file.
    std::function<CharacterWriter(int slot)> character_writer;
    // By default a PetSprite over the library.
    SpriteFactory sprite_factory;
    bool macos = false;
    // A notice over the pets: (text, duration ms) → whether it showed.
    std::function<bool(const QString& text, int duration_ms)> show_bubble;
    // What the shell asks of a library at quit, stop, lock and session end;
    // by default the product library's own operations.
    LibraryOps library_ops;
    // Monotonic seconds, for the runtime marker's rate and the timing of
    // edge peeks and golden spins.
    std::function<double()> monotonic;
    // The main configuration's instance id, in the runtime marker's name.
    std::string instance_id;
    // Installs the shell's own session watcher and quit handler (the
    // program does; tests drive the steps themselves).
    bool watch_session = false;
    // Runs before a host window is built for a screen; throwing refuses the
    // window, as a window system that cannot make one would.
    std::function<void(QScreen* screen)> before_host_window;
    // The native window layer (click-through, no-activate) every window
    // gets when shown; by default the desktop's own, none offscreen.
    platform::NativeWindowApi* native_windows = nullptr;
    // Whether a compositing manager runs; by default the desktop's answer.
    CompositorGate::Check compositor_check;
    // The main configuration store: the per-pet views of the context menus
    // route over it and the click lines bound to a character's animations
    // come from it; without one menus read their defaults and no click
    // line is bound.
    std::shared_ptr<Config> config_store;
    // The effect player of the pets' click and collision sounds; without
    // one the pets are silent.
    SoundEffects* sound_effects = nullptr;
    // The vision module the look at the screen asks.
    std::shared_ptr<VisionPort> vision;
    // Records a finished look (user text, reply) in the chat session.
    std::function<void(const QString&, const QString&)> look_synced;
    // Music singing: the feature module "music" and what tells whether
    // music plays (never without one).
    std::function<bool()> music_active;
    std::shared_ptr<music::MusicDetector> music_detector;
    // The agent link's next animation while an agent works.
    LinkAnimations::NextProvider link_next_provider;
    // The island's own wall in a collision world; without one an attached
    // island is no wall.
    IslandBridgeFactory island_bridge;
    // Makes the quick chat bubble; without one (chat off) the pets' speech
    // bubbles take no clicks and no quick chat opens.
    QuickChatFactory quick_chat;
    // Opens the configured full chat window.
    std::function<void()> open_full_chat;
    // The main pet changed character: told after the shell's quick chat
    // followed, for what follows it outside the overlay.
    std::function<void(const std::string& character_id)> main_character_changed;
};

// Why a geometry save wrote nothing, or that it wrote.
enum class GeometrySave { Saved, NoSlot, NoToken, TemporaryGuest, NoGeometry, Refused };

}  // namespace pet::overlay
