// Where the pets stand, written back: the one gate every geometry save goes
// through (it asks the screen topology first, and carries the pet's
// generation token), the screen a pet's next save names, the pets that
// wait for their stored screen, and the main pet's runtime marker. GUI
// thread only.
#pragma once

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/overlay/overlay_seams.h"
#include "pet/overlay/overlay_shell_options.h"

class QScreen;

namespace pet::overlay {

class MountedPet;
class PetRoster;
class ScreenTopology;

class GeometryPersistence {
  public:
    // The options must outlive it.
    GeometryPersistence(const OverlayShellOptions& options, ScreenTopology& topology,
                        PetRoster& roster);
    ~GeometryPersistence();
    GeometryPersistence(const GeometryPersistence&) = delete;
    GeometryPersistence& operator=(const GeometryPersistence&) = delete;

    // --- the save gate ---------------------------------------------------------
    // The one geometry writer of every pet, gated by its generation token.
    GeometrySave save_child_geometry(sprite::PetSprite* sprite);
    // The same gate; false when refused.
    bool save_sprite_geometry(sprite::PetSprite& sprite);
    void save_position();
    void save_spawned_positions();
    // A save refused while the topology reconciles is made once the passes
    // are done (one pet at a time).
    void save_after_pass(sprite::PetSprite& sprite);
    void flush_deferred_geometry_save();

    // --- screen assignment -------------------------------------------------------
    // Only remembered: the name reaches the profile with the next geometry
    // save, in the same write as the ratios.
    void remember_sprite_screen(sprite::PetSprite& sprite, const QScreen* screen);
    // The screen name the pet's next geometry save writes, else empty.
    QString pending_screen_assignment(const sprite::PetSprite* sprite) const;
    QScreen* assigned_screen(const sprite::PetSprite& sprite) const;
    // The pet's own screen is only away: dropped elsewhere it stays a guest.
    bool own_screen_away(const sprite::PetSprite& sprite) const;
    // After a screen was added: pets waiting for it take their stored ratios
    // there and save once.
    void settle_awaiting_screens();

    // --- the runtime marker ----------------------------------------------------------
    void sync_runtime_marker();
    void on_main_sprite_moved();
    void delete_runtime_marker();
    // The main pet's runtime marker follows it on whichever window holds it
    // now: leaving a window drops the listeners it had there.
    void bind_position_listener(sprite::PetSprite& sprite);

    // From the session end on, every pet's place is on disk: a later save
    // writes only a place that changed since (the quit saves once more).
    void mark_session_saved() { session_saved_ = true; }

    // --- pets that come and go ---------------------------------------------------------
    void on_mounted(MountedPet& pet, std::optional<QString> first_screen, bool placed);
    void on_leaving(MountedPet& pet);
    void on_left(int slot);
    void on_spawned(int slot);

  private:
    // The main pet's moves feed the runtime marker.
    class MarkerListener final : public PositionListener {
      public:
        explicit MarkerListener(GeometryPersistence& owner) : owner_(owner) {}
        void sprite_moved(sprite::PetSprite& /*sprite*/) override { owner_.on_main_sprite_moved(); }

      private:
        GeometryPersistence& owner_;
    };

    // The slot profile's non-empty screen_name, read without creating it.
    QString stored_screen_name(int slot) const;
    // The screen the pet's next geometry save names, when one is pending.
    std::optional<QString> pending_screen(const sprite::PetSprite* sprite) const;

    const OverlayShellOptions& options_;
    ScreenTopology& topology_;
    PetRoster& roster_;
    bool session_saved_ = false;
    QPointer<sprite::PetSprite> geometry_save_after_txn_;
    std::optional<double> last_marker_write_;
    std::unique_ptr<MarkerListener> marker_listener_;
};

}  // namespace pet::overlay
