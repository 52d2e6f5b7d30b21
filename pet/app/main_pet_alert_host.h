// The alert host of the overlay's main pet (else the first pet mounted):
// the notices of the application and the overlay shell reach the screen
// through its alert queue, in one bubble for the whole overlay, placed
// where the pet stands when an alert shows. A pet that has not drawn its
// first frame yet (a start notice on a busy machine) holds the queue like
// a flight does, so that a notice is not over before the pet can be seen.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

#include "pet/bubble/host_bubble.h"
#include "pet/bubble/pet_host.h"

namespace pet::overlay {
class OverlayShell;
}

namespace pet::motion {
class PetSprite;
}

namespace pet::app {

class MainPetAlertHost final : public bubble::PetHost {
  public:
    MainPetAlertHost();
    ~MainPetAlertHost() override;
    MainPetAlertHost(const MainPetAlertHost&) = delete;
    MainPetAlertHost& operator=(const MainPetAlertHost&) = delete;

    // Before this no pet can present.
    void attach(overlay::OverlayShell* shell) { shell_ = shell; }
    // A timed alert held while the pet could not present gets its
    // remaining time now that it can.
    void catch_up();

    bool is_visible() const override;
    double scale() const override;
    bubble::AlertQueueState& alert_state() override { return state_; }
    bubble::HostBubble* speech_bubble() override;
    QRect bubble_anchor_rect() const override;
    void pump_alerts_entry() override;
    bool has_own_bubble_gate() const override { return true; }
    bool own_bubble_blocked() override;
    bubble::QuietStatePort* quiet_state() override;

  private:
    motion::PetSprite* speaker() const;
    bool waiting_for_first_frame();
    void poll_first_frame();

    overlay::OverlayShell* shell_ = nullptr;
    bubble::AlertQueueState state_;
    std::unique_ptr<bubble::PetSpeechBubble> bubble_;
    std::unique_ptr<bubble::SpeechBubbleHandle> handle_;
    QTimer first_frame_poll_;
    QElapsedTimer first_frame_waited_;
};

}  // namespace pet::app
