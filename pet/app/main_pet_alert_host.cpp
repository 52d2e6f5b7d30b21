#include "pet/app/main_pet_alert_host.h"

#include "pet/app/quiet_state_ports.h"
#include "pet/bubble/alert_queue.h"
#include "pet/bubble/bubble_gates.h"
#include "pet/bubble/pet_speech_bubble.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::app {

namespace {

constexpr int FIRST_FRAME_POLL_MS = 200;
// A first frame can take minutes while every clip converts on a loaded
// machine; after this the alert shows where the pet will stand.
constexpr qint64 FIRST_FRAME_WAIT_MS = 180000;

}  // namespace

MainPetAlertHost::MainPetAlertHost() {
    first_frame_poll_.setInterval(FIRST_FRAME_POLL_MS);
    QObject::connect(&first_frame_poll_, &QTimer::timeout, &first_frame_poll_,
                     [this] { poll_first_frame(); });
}

MainPetAlertHost::~MainPetAlertHost() {
    // The bubble's last hide must not reach a host being torn down.
    if (bubble_) {
        QObject::disconnect(bubble_.get(), nullptr, nullptr, nullptr);
    }
}

motion::PetSprite* MainPetAlertHost::speaker() const {
    if (shell_ == nullptr) {
        return nullptr;
    }
    motion::PetSprite* sprite = shell_->roster().main_sprite();
    if (sprite == nullptr) {
        const std::vector<motion::PetSprite*> pets = shell_->roster().all_sprites();
        sprite = pets.empty() ? nullptr : pets.front();
    }
    overlay::ScreenHost* host = sprite ? shell_->topology().host_of(sprite) : nullptr;
    if (host == nullptr || !host->overlay().isVisible()) {
        return nullptr;
    }
    return sprite;
}

bool MainPetAlertHost::is_visible() const {
    return speaker() != nullptr;
}

double MainPetAlertHost::scale() const {
    motion::PetSprite* sprite = speaker();
    return sprite ? sprite->scale() : 1.0;
}

bubble::HostBubble* MainPetAlertHost::speech_bubble() {
    if (!bubble_) {
        bubble_ = std::make_unique<bubble::PetSpeechBubble>();
        handle_ = std::make_unique<bubble::SpeechBubbleHandle>(bubble_.get());
        QObject::connect(bubble_.get(), &bubble::PetSpeechBubble::hidden_signal, bubble_.get(),
                         [this] { bubble::on_speech_bubble_hidden(*this); });
    }
    return handle_.get();
}

QRect MainPetAlertHost::bubble_anchor_rect() const {
    motion::PetSprite* sprite = speaker();
    if (sprite == nullptr) {
        return {};
    }
    overlay::ScreenHost* host = shell_->topology().host_of(sprite);
    return sprite->body_rect().translated(host->overlay().geometry().topLeft());
}

bool MainPetAlertHost::waiting_for_first_frame() {
    motion::PetSprite* sprite = speaker();
    if (sprite == nullptr || overlay::sprite_current_pixmap(*sprite)) {
        // A pet mounted later waits for its own first frame.
        first_frame_waited_.invalidate();
        return false;
    }
    if (!first_frame_waited_.isValid()) {
        first_frame_waited_.start();
    }
    return first_frame_waited_.elapsed() < FIRST_FRAME_WAIT_MS;
}

bool MainPetAlertHost::own_bubble_blocked() {
    return state_.bubble_suppressed || waiting_for_first_frame();
}

void MainPetAlertHost::pump_alerts_entry() {
    bubble::pump_alerts(*this);
    if (!state_.current && !state_.queue.empty() && is_visible() && !state_.bubble_suppressed &&
        !first_frame_poll_.isActive()) {
        first_frame_poll_.start();
    }
}

void MainPetAlertHost::poll_first_frame() {
    if (state_.queue.empty() || state_.current || !is_visible()) {
        // A later alert pumps what is left.
        first_frame_poll_.stop();
        return;
    }
    if (bubble::bubble_blocked(*this)) {
        return;
    }
    first_frame_poll_.stop();
    bubble::restore_after_suppression(*this);
}

void MainPetAlertHost::catch_up() {
    if (state_.current && bubble_ && !bubble_->isVisible()) {
        bubble::present_after_shown(*this);
    }
}

bubble::QuietStatePort* MainPetAlertHost::quiet_state() {
    return process_quiet_ports();
}

}  // namespace pet::app
