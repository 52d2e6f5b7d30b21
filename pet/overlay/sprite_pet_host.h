// One sprite as a pet host: what a click reaction or a service started
// from that pet uses to speak on that very pet, and never on another.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include "pet/overlay/sprite_bubble_follower.h"

namespace pet::overlay {

class AlertCarrier;
class MountedPet;

class SpritePetHost {
  public:
    SpritePetHost(AlertCarrier& alerts, MountedPet& pet);
    virtual ~SpritePetHost() = default;

    // 1.0 without a scale.
    double scale() const;
    // The sprite is still the one this host was made for and can speak.
    bool is_visible() const;
    bool sprite_in_flight() const;
    bool bubble_blocked() const;
    // Empty while no composite window is visible.
    QRect visible_content_rect() const;
    // On this pet's own bubble; no yield to alerts, nothing reserved.
    virtual bool show_bubble(const QString& text, int duration_ms = 3200,
                             const FollowerShowOptions& options = {});
    // One busy horizon for all pets.
    void hold_bubble(double seconds);
    void hide_bubble();
    // Null once the pet this host was made for left.
    sprite::PetSprite* sprite() const;

  protected:
    AlertCarrier& alerts_;
    // The mount this host serves: a pet rebuilt for the same slot, or at
    // the same address, is another object.
    QPointer<MountedPet> pet_;
};

// Where a manual service result (balance, weather) started from one pet
// lands: on that pet while it can still speak, else nowhere.
class SpriteServicePresenter final : public SpritePetHost {
  public:
    using SpritePetHost::SpritePetHost;
    bool presentation_available() const { return is_visible(); }
    // The main pet goes through the shell's full path (alert yield, sticky
    // record, reservation); another pet through its own bubble.
    bool show_bubble(const QString& text, int duration_ms = 3200,
                     const FollowerShowOptions& options = {}) override;
};

}  // namespace pet::overlay
