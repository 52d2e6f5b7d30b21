// Clip binding and playback of a PetSprite.
#include <cmath>
#include <filesystem>

#include "pet/media/clip_library.h"
#include "pet/media/shared_first_frames.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::sprite {

namespace {

// A change of the flight factor smaller than this would re-arm the clip's
// frame timer every tick for nothing.
constexpr double FLIGHT_SPEED_STEP = 0.05;

}  // namespace

void PetSprite::disconnect_clip() {
    if (clip_) {
        clip_->set_frame_kept_elsewhere({});
    }
    // Both signals, so a stale end of the old clip cannot reach the
    // behaviour after a rebind.
    QObject::disconnect(frame_connection_);
    QObject::disconnect(finished_connection_);
    frame_connection_ = {};
    finished_connection_ = {};
}

void PetSprite::push_clip_settings() {
    // Frames decoded at the size they are shown at skip most of the decode
    // and the scaling pass.
    clip_->set_decode_size(physical_size());
    clip_->set_playback_speed(playback_speed_);
    clip_->set_recycle_minutes(recycle_minutes_);
}

void PetSprite::apply_pause_state() {
    if (clip_paused_) {
        clip_->pause();
    } else {
        clip_->resume();
    }
}

bool PetSprite::bind_clip(const std::string& name, bool shareable) {
    disconnect_clip();
    if (clip_) {
        clip_->stop();
    }
    clip_ = nullptr;
    clip_shareable_ = shareable;
    media::Clip* next = nullptr;
    if (library_) {
        try {
            // Binding is the one moment the library may hand out a new backend.
            next = library_->movie(name, /*allow_swap=*/true);
        } catch (const media::MissingAnimationError&) {
            next = nullptr;
        }
    }
    if (!next) {
        // The last frame stays on screen and hittable while the behaviour
        // falls back.
        shared_decode_.end(shared_decode_.ended());
        clip_name_ = std::string();
        return false;
    }
    clip_ = next;
    clip_name_ = name;
    // Asked for the frame after the one on show: the size then is the one
    // it will most likely be shown at.
    next->set_frame_kept_elsewhere([self = QPointer<PetSprite>(this)](const QString& identity) {
        return self && media::frame_kept(self->shown_frame_key(identity));
    });
    frame_connection_ = connect(next, &media::Clip::frameChanged, this,
                                [this](int index) { on_frame_changed(index); });
    finished_connection_ =
        connect(next, &media::Clip::finished, this, [this] { on_clip_finished(); });
    signature_.reset();
    hit_image_ = QImage();
    frame_dirty_ = true;
    first_frame_stand_in_ = QImage();
    push_clip_settings();
    // A frame sequence loads frame 0 at once when asked, so the first paint
    // does not wait for its timer.
    if (next->first_frame_warm_trivial() && media::clip_current_image(*next).isNull()) {
        next->jumpToFrame(0);
    }
    take_first_frame_stand_in();
    return start_bound_clip();
}

bool PetSprite::start_bound_clip() {
    shared_decode_.before_start(*clip_name_, *clip_, clip_shareable_);
    const bool accepted = clip_->start();
    if (!accepted) {
        shared_decode_.end(false);
    }
    if (clip_) {
        apply_pause_state();
    }
    return accepted;
}

bool PetSprite::restart_clip() {
    if (!clip_) {
        return false;
    }
    clip_->jumpToFrame(0);
    // The first frame of the new loop may carry the stale frame number.
    signature_.reset();
    frame_dirty_ = true;
    take_first_frame_stand_in();
    return start_bound_clip();
}

void PetSprite::take_first_frame_stand_in() {
    first_frame_stand_in_ = QImage();
    if (!clip_ || clip_->has_display_frame()) {
        return;
    }
    // Frame 0 of the clip's file, when any clip of the process decoded it
    // (the first-frame table); never a decode of its own.
    const std::optional<QString> file = clip_->path();
    if (file && !file->isEmpty()) {
        first_frame_stand_in_ = media::SharedFirstFrames::instance().shared_first_frame(
            std::filesystem::path(file->toStdString()));
    }
}

void PetSprite::set_clip_finished_hook(ClipFinishedHook hook, const void* owner) {
    clip_finished_hook_ = std::move(hook);
    clip_finished_owner_ = clip_finished_hook_ ? owner : nullptr;
}

void PetSprite::on_clip_finished() {
    shared_decode_.play_ended();
    if (clip_finished_hook_) {
        // A copy: the hook may rebind and so replace itself.
        const ClipFinishedHook hook = clip_finished_hook_;
        hook(*this);
    }
}

void PetSprite::set_flight_anim_speed(double factor) {
    if (!clip_) {
        return;
    }
    const double target = playback_speed_ * factor;
    if (std::abs(target - clip_->playback_speed()) > FLIGHT_SPEED_STEP) {
        clip_->set_playback_speed(target);
    }
}

void PetSprite::reset_playback_speed() {
    if (clip_) {
        clip_->set_playback_speed(playback_speed_);
    }
}

void PetSprite::pause_clip() {
    if (clip_paused_) {
        return;
    }
    clip_paused_ = true;
    if (clip_) {
        clip_->pause();
    }
}

void PetSprite::resume_clip() {
    if (!clip_paused_) {
        return;
    }
    clip_paused_ = false;
    if (clip_) {
        clip_->resume();
    }
}

void PetSprite::close() {
    shared_decode_.end(false);
    disconnect_clip();
    if (clip_) {
        clip_->stop();
    }
    clip_ = nullptr;
    clip_name_.reset();
    signature_.reset();
    first_frame_stand_in_ = QImage();
    pixmap_ = QPixmap();
    hit_image_ = QImage();
    dirty_cb_ = nullptr;
    kinetic_cb_ = nullptr;
    clip_finished_hook_ = nullptr;
    clip_finished_owner_ = nullptr;
    last_reported_.reset();
}

}  // namespace pet::sprite
