#include "pet/app/overlay_notice_bubble.h"

#include "pet/bubble/pet_speech_bubble.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::app {

namespace {

constexpr int FIRST_FRAME_POLL_MS = 200;
// A first frame can take minutes while every clip converts on a loaded
// machine; after this the notice shows where the pet will stand.
constexpr qint64 FIRST_FRAME_WAIT_MS = 180000;

}  // namespace

OverlayNoticeBubble::OverlayNoticeBubble() {
    poll_.setInterval(FIRST_FRAME_POLL_MS);
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { poll_pending(); });
}

OverlayNoticeBubble::~OverlayNoticeBubble() = default;

motion::PetSprite* OverlayNoticeBubble::speaker() const {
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

bool OverlayNoticeBubble::show(const QString& text, int duration_ms) {
    motion::PetSprite* sprite = speaker();
    if (sprite == nullptr) {
        return false;
    }
    if (!overlay::sprite_current_pixmap(*sprite)) {
        pending_ = std::make_pair(text, duration_ms);
        if (!poll_.isActive()) {
            waited_.start();
            poll_.start();
        }
        return true;
    }
    present(text, duration_ms);
    return true;
}

void OverlayNoticeBubble::poll_pending() {
    motion::PetSprite* sprite = speaker();
    if (!pending_ || sprite == nullptr) {
        poll_.stop();
        pending_.reset();
        return;
    }
    if (!overlay::sprite_current_pixmap(*sprite) && waited_.elapsed() < FIRST_FRAME_WAIT_MS) {
        return;
    }
    poll_.stop();
    const auto [text, duration_ms] = *pending_;
    pending_.reset();
    present(text, duration_ms);
}

void OverlayNoticeBubble::present(const QString& text, int duration_ms) {
    motion::PetSprite* sprite = speaker();
    if (sprite == nullptr) {
        return;
    }
    overlay::ScreenHost* host = shell_->topology().host_of(sprite);
    if (!bubble_) {
        bubble_ = std::make_unique<bubble::PetSpeechBubble>();
    }
    const QRect anchor = sprite->body_rect().translated(host->overlay().geometry().topLeft());
    bubble::BubbleTextOptions options;
    options.pet_scale = sprite->scale();
    bubble_->show_text(text, anchor, duration_ms, options);
}

}  // namespace pet::app
