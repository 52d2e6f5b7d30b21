// The timing layer of the behaviour: tail gates and clip ends, the
// animation gap, the singing chain, the landing warm-up and the prediction.

#include <exception>

#include "pet/media/clip.h"
#include "pet/media/clip_library.h"
#include "pet/media/predictive_prewarm.h"
#include "pet/motion/sing_anim.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/behavior_record.h"

namespace pet::sprite {

namespace {

// Always the clip bound on the sprite now, never a fresh library lookup.
motion::ClipEvidence evidence_of(const PetSprite& sprite) {
    const media::Clip* clip = sprite.clip();
    if (!clip) {
        return {};
    }
    return {clip->frameCount(), clip->currentFrameNumber(), true};
}

bool library_allows_warming(const media::ClipLibrary& library) {
    try {
        return library.warm_allowed();
    } catch (...) {
        return true;
    }
}

}  // namespace

bool BehaviorController::tail_passes(PetSprite& sprite, Record& rec, double dt) {
    const motion::ClipEvidence clip = evidence_of(sprite);
    switch (rec.state) {
        case motion::BehaviorState::Acts:
            return motion::pass_acts_tail(rec.acts_tail, clip, dt, rec.duration);
        case motion::BehaviorState::Idle:
            return motion::pass_plain_tail(rec.idle_tail, clip, dt);
        case motion::BehaviorState::Move:
            return motion::pass_plain_tail(rec.move_tail, clip, dt);
        case motion::BehaviorState::Click:
            return motion::pass_plain_tail(rec.click_tail, clip, dt);
        case motion::BehaviorState::Turn:
            return motion::pass_plain_tail(rec.turn_tail, clip, dt);
        case motion::BehaviorState::Drag:
        case motion::BehaviorState::Thrown:
            break;
    }
    return true;
}

void BehaviorController::on_clip_finished(PetSprite& sprite) {
    Record* rec = find_record(sprite);
    if (!rec) {
        return;
    }
    // Never rebinds: switching inside the clip's own signal would re-enter
    // its decoder. All switching happens in the tick.
    switch (rec->state) {
        case motion::BehaviorState::Idle:
            rec->idle_tail.clip_finished = true;
            break;
        case motion::BehaviorState::Click:
            rec->click_tail.clip_finished = true;
            break;
        case motion::BehaviorState::Turn:
            rec->turn_tail.clip_finished = true;
            break;
        case motion::BehaviorState::Acts:
            // An action plans one loop. The signal runs on real time while
            // the state's time sums capped steps, so the action may really
            // have ended below its duration: a restart would replay it.
            rec->acts_tail.clip_finished = true;
            break;
        case motion::BehaviorState::Move:
            if (rec->elapsed >= rec->duration || rec->move_loops_done + 1 >= rec->loops) {
                rec->move_tail.clip_finished = true;
            } else {
                // The walk goes on for whole loops; its last loop is never
                // replayed.
                ++rec->move_loops_done;
                sprite.restart_clip();
            }
            break;
        case motion::BehaviorState::Drag:
        case motion::BehaviorState::Thrown:
            // Time stands still while captured, so the drag animation loops
            // for the whole drag or flight (while its duration is known).
            if (rec->duration - rec->elapsed > 0.0) {
                sprite.restart_clip();
            }
            break;
    }
}

// --- the animation gap ---------------------------------------------------------

bool BehaviorController::start_animation_gap(PetSprite& sprite, Record& rec) {
    if (gap_seconds_ <= 0.0) {
        return false;
    }
    const BehaviorPools& pools = pools_of(sprite);
    if (motion::gap_pool(pools.idles, pools.turns, pools.moves).empty()) {
        return false;
    }
    rec.gap_remaining = gap_seconds_;
    gap_step(sprite, rec);
    return true;
}

void BehaviorController::gap_step(PetSprite& sprite, Record& rec) {
    const BehaviorPools& pools = pools_of(sprite);
    const std::optional<std::string> name = media::pick_from_pool(
        motion::gap_pool(pools.idles, pools.turns, pools.moves), rec.anim, rng_);
    if (!name) {
        enter_idle(sprite, rec);
        return;
    }
    if (motion::pool_has(pools.turns, *name)) {
        // Random turns never flip a pet during a gap: a turn only plays when
        // the pet looks outward.
        const std::optional<motion::Facing> want = facing_want(sprite);
        if (!pools.idles.empty() && (!want || *want == sprite.facing())) {
            enter_idle(sprite, rec);
        } else {
            enter_turn(sprite, rec, std::nullopt, name);
        }
        return;
    }
    enter_idle(sprite, rec, name);
}

// --- singing -----------------------------------------------------------------------

bool BehaviorController::continue_sing(PetSprite& sprite, Record& rec) {
    if (!sing_continue_provider_ || rec.anim != std::string(motion::SING_ANIM)) {
        return false;
    }
    bool playing = false;
    try {
        playing = sing_continue_provider_();
    } catch (...) {
        return false;
    }
    if (!playing) {
        return false;
    }
    enter_acts(sprite, rec, std::string(motion::SING_ANIM));
    return true;
}

// --- landing warm-up -----------------------------------------------------------------

void BehaviorController::warm_landing_idles(PetSprite& sprite, Record& rec) {
    media::ClipLibrary* library = sprite.library();
    if (!library || !library_allows_warming(*library)) {
        return;
    }
    // One warm-up per flight, however often the pet is knocked around.
    if (rec.warm_landing_submitted) {
        return;
    }
    std::vector<QPointer<media::Clip>> clips;
    for (const std::string& name : pools_of(sprite).idles) {
        try {
            if (media::Clip* clip = library->movie(name)) {
                clips.emplace_back(clip);
            }
        } catch (...) {
        }
    }
    if (clips.empty()) {
        return;
    }
    rec.warm_landing_submitted = true;
    rec.landing_pinned = clips;
    // Pinned so the warm-up surge of a flight cannot evict these first
    // frames before the landing needs them.
    for (const auto& clip : clips) {
        clip->set_ffr_landing_pinned(true);
    }
    std::vector<media::ClipRef> refs(clips.begin(), clips.end());
    prewarm_queue().submit([refs = std::move(refs)] {
        for (const auto& ref : refs) {
            // A clip its library has let go of meanwhile is skipped.
            ref.with_clip([](media::Clip& clip) {
                try {
                    clip.warm_first_frame();
                } catch (...) {
                    // The landing then decodes on demand.
                }
            });
        }
    });
}

void BehaviorController::unpin_landing_idles(Record& rec) {
    // The remembered clips, not the current pool: the character may have
    // changed meanwhile.
    for (const auto& clip : rec.landing_pinned) {
        if (clip) {
            clip->set_ffr_landing_pinned(false);
        }
    }
    rec.landing_pinned.clear();
    rec.warm_landing_submitted = false;
}

// --- prediction ----------------------------------------------------------------------

void BehaviorController::maybe_predict(Record& rec) {
    if (!rec.predictor || !predict_enabled_ || !rec.anim) {
        return;
    }
    const std::optional<int> frame =
        motion::prediction_frame(rec.duration, rec.elapsed, predict_lead_s_);
    if (!frame) {
        return;
    }
    rec.predictor->on_frame(*rec.anim, *frame, 1000, 1000.0, 1, predict_lead_s_, rec.anim);
}

std::unique_ptr<Predictor> BehaviorController::make_predictor(PetSprite& sprite) {
    QPointer<PetSprite> guarded(&sprite);
    PredictionHooks hooks;
    hooks.pools = [this, guarded]() -> PredictionPools {
        if (!guarded) {
            return {};
        }
        const BehaviorPools p = pools_of(*guarded);
        return {p.idles, p.turns, p.acts, p.moves, p.clicks};
    };
    hooks.rng = rng_;
    hooks.warm = [this, guarded](const std::string& name) {
        if (guarded) {
            warm_predicted(*guarded, name);
        }
    };
    // Idles and turns are warmed too: any switch may stall on a decoder.
    hooks.should_predict = [](const std::string&) { return true; };
    return predictor_factory_ ? predictor_factory_(std::move(hooks))
                              : make_idle_predictor(std::move(hooks));
}

void BehaviorController::warm_predicted(PetSprite& sprite, const std::string& name) {
    media::ClipLibrary* library = sprite.library();
    if (!library || !library_allows_warming(*library)) {
        return;
    }
    QPointer<media::Clip> clip;
    try {
        clip = library->movie(name);
    } catch (...) {
        return;
    }
    if (!clip) {
        return;
    }
    prewarm_queue().submit([ref = media::ClipRef(clip.data())] {
        ref.with_clip([](media::Clip& alive) {
            try {
                alive.warm_first_frame();
            } catch (...) {
            }
        });
    });
}

PrewarmQueue& BehaviorController::prewarm_queue() {
    return prewarm_queue_ ? *prewarm_queue_ : PrewarmWorker::shared();
}

}  // namespace pet::sprite
