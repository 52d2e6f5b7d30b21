// The one carrier of the current alert across the overlay's pets. In the
// overlay there is no window per pet, so the carrier itself is the pet host
// that the alert queue presents on: what it shows without naming a pet
// lands on the target sprite (the lowest visible slot), and the one visible
// copy of the current alert stays on its carrier while the carrier can show
// it and moves, with the same identity and its remaining time, to another
// pet when the carrier leaves, is hidden or loses its bubble. Each pet's
// own bubble, settings view and pet host are its MountedPet's. GUI thread
// only; nothing here throws.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

#include "pet/bubble/alert_record.h"
#include "pet/bubble/pet_host.h"
#include "pet/overlay/sprite_bubble_follower.h"
#include "pet/sprite/slingshot_controller.h"

namespace pet::overlay {

class MountedPet;
class PetRoster;
class ScreenTopology;

class AlertCarrier final : public bubble::PetHost {
  public:
    using Clock = std::function<double()>;

    AlertCarrier(ScreenTopology& topology, PetRoster& roster, SettingReader main_config);
    ~AlertCarrier() override;
    AlertCarrier(const AlertCarrier&) = delete;
    AlertCarrier& operator=(const AlertCarrier&) = delete;

    // The process's do-not-disturb state, injected by the application; none:
    // nothing is held back.
    void set_quiet_state(bubble::QuietStatePort* quiet) { quiet_ = quiet; }
    // Monotonic seconds of the alert timing and the busy horizon.
    void set_clock(Clock clock);

    // --- the pets --------------------------------------------------------------
    sprite::PetSprite* main_sprite() const;
    // Null while no composite window is visible; otherwise the visible
    // registered sprite of the lowest slot.
    sprite::PetSprite* target_sprite() const;
    bool sprite_in_flight(const sprite::PetSprite* sprite) const;
    // Suppressed, or the sprite (the main one by default) in flight.
    bool bubble_blocked_for(const sprite::PetSprite* sprite) const;

    // --- the pets' bubbles as carriers ---------------------------------------------
    // A pet's new bubble: its hide advances the queue when it carries the
    // alert, and the pet may be the first that can carry a pending one.
    void adopt(SpriteBubbleFollower& follower);
    // The pet leaves for good: the alert copy is taken off it first, so that
    // the bubble's close is not taken for the user closing the alert.
    void on_leaving(MountedPet& pet);
    // The pet is gone from the roster: the alert moves to another pet.
    void on_left();
    void close_all();
    // Every composite window was hidden: the bubbles go too; the current
    // alert's copy is only remembered.
    void windows_hidden();
    // The windows are shown again: the current alert comes back with its
    // remaining time, or what waited for a visible pet is shown.
    void windows_shown();
    // One pet was hidden or shown by itself: the alert it carried moves to
    // a pet that can show it.
    void pet_visibility_changed(MountedPet& pet, bool visible);
    // Flight edges of every host's behaviour: a thrown pet's bubble hides and
    // the main pet's landing brings the current alert back.
    void on_flight_changed(MountedPet& pet, bool flying);

    // --- presenting ----------------------------------------------------------------
    // On the target sprite; yields to a current alert unless sticky or with
    // buttons. True only when the bubble appeared.
    bool show_bubble(const QString& text, int duration_ms, const FollowerShowOptions& options = {},
                     bool reserve = true);
    // Raises the shared busy horizon; never lowers it.
    void hold_bubble(double seconds);
    double bubble_busy_until() const { return busy_until_; }

    // --- alerts ----------------------------------------------------------------------
    bubble::AlertOutcome show_alert(const bubble::AlertRequest& request);
    void resolve_alert(const QString& alert_id);
    void clear_alerts();
    // Closes the current alert's bubble and shows the next.
    void hide_bubble();
    void set_bubble_suppressed(bool suppressed);
    // Keeps exactly one visible copy of the current alert.
    void sync_alert_copy(bool force = false);
    // The windows may have been shown again since the current alert was
    // held: its copy comes back with its remaining time.
    void catch_up();
    sprite::PetSprite* alert_presenter() const { return carrier_; }
    bubble::HostBubble* alert_copy_bubble() const { return carrier_bubble_; }

    // --- bubble::PetHost ----------------------------------------------------------------
    bool is_visible() const override;
    double scale() const override;
    bubble::AlertQueueState& alert_state() override { return state_; }
    bubble::HostBubble* speech_bubble() override;
    QRect bubble_anchor_rect() const override;
    double monotonic_seconds() const override;
    void pump_alerts_entry() override;
    bubble::AlertOutcome show_alert_entry(const bubble::AlertRequest& request) override;
    json::Json config_value(std::string_view key, const json::Json& fallback) const override;
    bubble::QuietStatePort* quiet_state() override { return quiet_; }
    bubble::HostBubble* carrying_bubble() override { return carrier_bubble_; }
    std::optional<QRect> bubble_anchor_rect_for(bubble::HostBubble& bubble) override;
    bool has_own_bubble_gate() const override { return true; }
    bool own_bubble_blocked() override;
    bool sprite_in_flight() override { return sprite_in_flight(main_sprite()); }
    bool has_resume_alert_copy() const override { return true; }
    void resume_alert_copy() override { sync_alert_copy(true); }

  private:
    struct Snapshot {
        bubble::HostBubble* stale;
        std::optional<std::uint64_t> serial;
        QString id;
    };
    Snapshot remember() const;
    void settle(const Snapshot& before);
    bool sprite_registered(const sprite::PetSprite* sprite) const;
    SpriteBubbleFollower* follower_for(const sprite::PetSprite* sprite) const;
    bool any_window_visible() const;
    OverlayWindow* window_of(const sprite::PetSprite* sprite) const;
    sprite::PetSprite* owner_of(const bubble::HostBubble* bubble) const;
    void connect_hidden(SpriteBubbleFollower& follower);
    void on_bubble_hidden(bubble::PetSpeechBubble* sender);
    bool present_on(sprite::PetSprite* sprite);
    void record_presentation(const bubble::AlertRecord& item);
    int remaining_ms(const bubble::AlertRecord& item) const;
    void retire_current();
    static void dismiss_if_visible(bubble::HostBubble* bubble);
    bool waiting_for_first_frame();
    void poll_first_frame();

    ScreenTopology& topology_;
    PetRoster& roster_;
    SettingReader main_config_;
    bubble::QuietStatePort* quiet_ = nullptr;
    Clock clock_;
    bubble::AlertQueueState state_;
    double busy_until_ = 0.0;

    // The alert copy.
    sprite::PetSprite* carrier_ = nullptr;
    bubble::HostBubble* carrier_bubble_ = nullptr;
    // The current item's id, or its serial for an empty id.
    std::optional<QString> presented_key_;
    double presented_at_ = 0.0;
    int presented_ms_ = 0;
    bool copy_teardown_ = false;

    // A pet that has not drawn its first frame yet (a start notice on a busy
    // machine) holds the queue like a flight does, so that a notice is not
    // over before the pet can be seen.
    QTimer first_frame_poll_;
    QElapsedTimer first_frame_waited_;
};

}  // namespace pet::overlay
