#include "pet/sprite/behavior_controller.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <exception>

#include "pet/base/logging.h"
#include "pet/media/categories.h"
#include "pet/media/character_manifest.h"
#include "pet/media/clip.h"
#include "pet/media/clip_library.h"
#include "pet/media/predictive_prewarm.h"
#include "pet/motion/movement.h"
#include "pet/sprite/behavior_record.h"

namespace pet::sprite {

BehaviorController::BehaviorController(const QRect& bounds, RandomSource* rng, int margin,
                                       int min_distance, int max_distance)
    : bounds_(bounds),
      rng_(rng ? rng : &default_random_source()),
      margin_(margin),
      min_distance_(min_distance),
      max_distance_(max_distance) {}

BehaviorController::~BehaviorController() {
    for (auto& [key, rec] : records_) {
        QObject::disconnect(rec->gone);
        if (rec->sprite && rec->sprite->clip_finished_owner() == this) {
            rec->sprite->set_clip_finished_hook({}, nullptr);
        }
        unpin_landing_idles(*rec);
    }
    for (auto& [key, cached] : pools_cache_) {
        QObject::disconnect(cached.gone);
    }
}

void BehaviorController::set_animation_gap_seconds(double seconds) {
    gap_seconds_ = motion::clean_gap_seconds(seconds);
    if (gap_seconds_ == 0.0) {
        for (auto& [key, rec] : records_) {
            rec->gap_remaining = 0.0;
        }
    }
}

// --- records, hooks and pools ------------------------------------------------

BehaviorController::Record* BehaviorController::find_record(const PetSprite& sprite) {
    const auto found = records_.find(&sprite);
    return found == records_.end() ? nullptr : found->second.get();
}

const BehaviorController::Record* BehaviorController::find_record(const PetSprite& sprite) const {
    const auto found = records_.find(&sprite);
    return found == records_.end() ? nullptr : found->second.get();
}

BehaviorController::Record& BehaviorController::record_for(PetSprite& sprite, bool with_predictor) {
    if (Record* rec = find_record(sprite)) {
        return *rec;
    }
    auto rec = std::make_unique<Record>();
    rec->sprite = &sprite;
    const PetSprite* key = &sprite;
    // A sprite destroyed without forget() must not leave a record behind
    // whose key a later sprite could reuse.
    rec->gone = QObject::connect(&sprite, &QObject::destroyed, [this, key] {
        const auto found = records_.find(key);
        if (found != records_.end()) {
            unpin_landing_idles(*found->second);
            records_.erase(found);
        }
    });
    if (with_predictor) {
        rec->predictor = make_predictor(sprite);
    }
    return *records_.emplace(key, std::move(rec)).first->second;
}

void BehaviorController::install_hook(PetSprite& sprite) {
    if (sprite.clip_finished_owner() != this) {
        sprite.set_clip_finished_hook([this](PetSprite& s) { on_clip_finished(s); }, this);
    }
}

void BehaviorController::report_flight(PetSprite& sprite, bool flying) {
    if (!on_flight_changed_) {
        return;
    }
    try {
        on_flight_changed_(sprite, flying);
    } catch (const std::exception& error) {
        log::warning(QStringLiteral("飞行边沿回调失败 sprite=%1 flying=%2: %3")
                         .arg(sprite.collision_id(), flying ? "true" : "false",
                              QString::fromUtf8(error.what()))
                         .toStdString());
    } catch (...) {
        log::warning(QStringLiteral("飞行边沿回调失败 sprite=%1 flying=%2")
                         .arg(sprite.collision_id(), flying ? "true" : "false")
                         .toStdString());
    }
}

BehaviorController::CachedPools& BehaviorController::cache_entry(media::ClipLibrary& library) {
    auto found = pools_cache_.find(&library);
    if (found == pools_cache_.end()) {
        const media::ClipLibrary* key = &library;
        CachedPools cached;
        cached.gone = QObject::connect(&library, &QObject::destroyed,
                                       [this, key] { pools_cache_.erase(key); });
        found = pools_cache_.emplace(key, std::move(cached)).first;
    }
    return found->second;
}

const BehaviorPools& BehaviorController::categories(media::ClipLibrary& library) {
    std::uint64_t stamp = 0;
    try {
        stamp = library.playable_stamp();
    } catch (...) {
    }
    CachedPools& cached = cache_entry(library);
    if (cached.stamp == stamp) {
        return cached.pools;
    }
    BehaviorPools built;
    try {
        const media::FolderMap& folder_map = library.folder_map();
        const media::FolderFiles& folder_files = library.folder_files();
        // An empty layout counts as none: the names then sort by manifest
        // and keywords rather than into empty folders.
        const media::Categories c = media::build_categories(
            library.names(), library.manifest(),
            folder_map.empty() ? std::nullopt : std::optional(folder_map),
            folder_files.empty() ? std::nullopt : std::optional(folder_files));
        built = {c.idles, c.turns, c.moves, c.clicks, c.acts, {}};
        if (c.drag) {
            built.drag.push_back(*c.drag);
        }
    } catch (const std::exception& error) {
        log::warning(std::string("动画分类失败: ") + error.what());
    }
    cached.stamp = stamp;
    cached.pools = std::move(built);
    return cached.pools;
}

const BehaviorPools& BehaviorController::pools_of(PetSprite& sprite) {
    static const BehaviorPools NONE;
    media::ClipLibrary* library = sprite.library();
    return library ? categories(*library) : NONE;
}

// --- the tick ------------------------------------------------------------------

void BehaviorController::tick(const std::vector<PetSprite*>& sprites, double dt) {
    for (PetSprite* sprite : sprites) {
        if (!sprite) {
            continue;
        }
        install_hook(*sprite);
        Record& rec = record_for(*sprite, true);
        const motion::InteractionState interaction = sprite->interaction_state();
        const bool flying = interaction == motion::InteractionState::Thrown;
        if (flying != rec.was_flying) {
            rec.was_flying = flying;
            report_flight(*sprite, flying);
        }
        if (interaction != motion::InteractionState::Normal) {
            // The mouse or the physics owns the pet: its time stands still.
            rec.suspended = true;
            if (interaction == motion::InteractionState::Drag &&
                rec.state != motion::BehaviorState::Drag) {
                enter_drag(*sprite, rec);
            } else if (flying && rec.state != motion::BehaviorState::Thrown) {
                enter_thrown(*sprite, rec);
            }
            continue;
        }
        if (rec.suspended) {
            rec.suspended = false;
            if (rec.state == motion::BehaviorState::Move ||
                rec.state == motion::BehaviorState::Turn) {
                enter_idle(*sprite, rec);
            }
        }
        if (rec.state == motion::BehaviorState::Drag ||
            rec.state == motion::BehaviorState::Thrown) {
            enter_idle(*sprite, rec);
        }
        state_step(*sprite, rec, dt);
    }
}

void BehaviorController::state_step(PetSprite& sprite, Record& rec, double dt) {
    const bool probing = sprite.probe_active();
    if (probing && rec.state == motion::BehaviorState::Move) {
        // A peeking pet never walks.
        enter_idle(sprite, rec);
    }
    if (!probing && !sprite.clamp_rects()) {
        clamp_into_bounds(sprite);
    }
    rec.elapsed += dt;
    if (rec.gap_remaining > 0.0) {
        rec.gap_remaining = std::max(0.0, rec.gap_remaining - dt);
    }
    if (awaits_its_length(sprite, rec)) {
        return;
    }
    switch (rec.state) {
        case motion::BehaviorState::Idle:
            if (!rec.anim) {
                if (may_bind(sprite)) {
                    enter_idle(sprite, rec);
                }
            } else if (rec.elapsed >= rec.duration) {
                if (tail_passes(sprite, rec, dt) && may_bind(sprite)) {
                    if (rec.gap_remaining > 0.0) {
                        gap_step(sprite, rec);
                    } else {
                        roll_next(sprite, rec);
                    }
                }
            } else {
                maybe_predict(rec);
            }
            break;
        case motion::BehaviorState::Move:
            step_move(sprite, rec, dt);
            break;
        case motion::BehaviorState::Turn:
            if (rec.elapsed >= rec.duration && tail_passes(sprite, rec, dt) && may_bind(sprite)) {
                step_turn(sprite, rec, probing);
            }
            break;
        case motion::BehaviorState::Acts:
            if (rec.elapsed >= rec.duration) {
                if (tail_passes(sprite, rec, dt) && may_bind(sprite)) {
                    step_acts(sprite, rec);
                }
            } else {
                maybe_predict(rec);
            }
            break;
        case motion::BehaviorState::Click:
            if (rec.elapsed >= rec.duration && tail_passes(sprite, rec, dt) && may_bind(sprite)) {
                enter_idle(sprite, rec);
            }
            break;
        case motion::BehaviorState::Drag:
        case motion::BehaviorState::Thrown:
            break;
    }
}

void BehaviorController::step_move(PetSprite& sprite, Record& rec, double dt) {
    if (rec.elapsed < rec.duration) {
        apply_curve(sprite, rec, dt);
        return;
    }
    // The position is final at the first tick past the end, however long
    // the tail then waits for the clip.
    if (!rec.move_tail.grace) {
        if (rec.move_target) {
            sprite.set_pos(*rec.move_target);
        }
        sprite.set_velocity(QPointF(0.0, 0.0));
    }
    if (tail_passes(sprite, rec, dt) && may_bind(sprite) && !start_animation_gap(sprite, rec)) {
        enter_idle(sprite, rec);
    }
}

void BehaviorController::step_turn(PetSprite& sprite, Record& rec, bool probing) {
    if (probing) {
        rec.pending_move.reset();
        enter_idle(sprite, rec);
        return;
    }
    sprite.set_facing(sprite.facing() == motion::Facing::Left ? motion::Facing::Right
                                                              : motion::Facing::Left);
    std::optional<motion::WalkPlan> pending = std::move(rec.pending_move);
    rec.pending_move.reset();
    if (!pending) {
        if (!start_animation_gap(sprite, rec)) {
            enter_idle(sprite, rec);
        }
    } else if (!start_move(sprite, rec, *pending)) {
        enter_idle(sprite, rec);
    }
}

void BehaviorController::step_acts(PetSprite& sprite, Record& rec) {
    if (continue_sing(sprite, rec)) {
        return;
    }
    if (!start_animation_gap(sprite, rec)) {
        roll_next(sprite, rec);
    }
}

void BehaviorController::roll_next(PetSprite& sprite, Record& rec) {
    const BehaviorPools& pools = pools_of(sprite);
    if (rec.predictor && predict_enabled_) {
        const std::optional<std::string> predicted = rec.predictor->consume(
            rec.anim.value_or(std::string()), rec.anim, rec.gap_remaining > 0.0, pools.moves);
        if (predicted) {
            play_predicted(sprite, rec, *predicted);
            return;
        }
    }
    switch (media::roll_bucket(rng_->uniform())) {
        case media::RollBucket::Walk:
            if (no_move_ || !plan_move(sprite, rec, std::nullopt)) {
                enter_acts(sprite, rec);
            }
            return;
        case media::RollBucket::Act:
            enter_acts(sprite, rec);
            return;
        case media::RollBucket::Idle:
        case media::RollBucket::Turn: {
            // Both buckets only ever turn a pet that looks outward, and
            // never one that already looks inward.
            const std::optional<motion::Facing> want = facing_want(sprite);
            if (want && *want != sprite.facing() && !pools.turns.empty()) {
                enter_turn(sprite, rec);
            } else {
                enter_idle(sprite, rec);
            }
            return;
        }
    }
}

void BehaviorController::play_predicted(PetSprite& sprite, Record& rec, const std::string& name) {
    const BehaviorPools& pools = pools_of(sprite);
    if (motion::pool_has(pools.moves, name)) {
        if (no_move_ || !plan_move(sprite, rec, name)) {
            enter_acts(sprite, rec);
        }
    } else if (motion::pool_has(pools.turns, name)) {
        enter_turn(sprite, rec, std::nullopt, name);
    } else if (motion::pool_has(pools.acts, name)) {
        enter_acts(sprite, rec, name);
    } else {
        enter_idle(sprite, rec, name);
    }
}

// --- walks -------------------------------------------------------------------------

bool BehaviorController::plan_move(PetSprite& sprite, Record& rec,
                                   const std::optional<std::string>& name) {
    if (sprite.probe_active()) {
        return false;
    }
    const BehaviorPools& pools = pools_of(sprite);
    media::ClipLibrary* library = sprite.library();
    if (pools.moves.empty() || !library) {
        return false;
    }
    const auto gait_of = [&](const std::string& anim) -> std::optional<motion::WalkGait> {
        motion::WalkGait gait;
        const auto& strides = library->move_strides();
        const auto stride = strides.find(anim);
        gait.stride_px =
            (stride != strides.end() ? stride->second : double(media::MOVE_STRIDE_DEFAULT_PX)) *
            sprite.scale();
        gait.loop_duration = plan_duration(sprite, anim);
        if (!(gait.loop_duration > 0.0)) {
            return std::nullopt;
        }
        const auto& curves = library->move_curves();
        if (const auto curve = curves.find(anim); curve != curves.end()) {
            gait.curve = curve->second;
        }
        try {
            gait.frames_per_loop = std::max(0, library->frames(anim));
        } catch (...) {
            gait.frames_per_loop = 0;
        }
        return gait;
    };
    const std::optional<motion::WalkPlan> plan = motion::plan_walk(
        sprite.pos(), body_geometry(sprite), {bounds_, margin_, min_distance_, max_distance_},
        pools.moves, name, gait_of, *rng_);
    if (!plan) {
        return false;
    }
    if (plan->facing != sprite.facing() && !pools.turns.empty()) {
        enter_turn(sprite, rec, plan);
        return true;
    }
    return start_move(sprite, rec, *plan);
}

bool BehaviorController::start_move(PetSprite& sprite, Record& rec, const motion::WalkPlan& plan) {
    const double duration = plan.duration;
    if (!bind_with_gen(sprite, rec, plan.anim)) {
        return false;
    }
    sprite.set_facing(plan.facing);
    rec.state = motion::BehaviorState::Move;
    rec.anim = plan.anim;
    rec.elapsed = 0.0;
    rec.duration = duration;
    rec.move_target = plan.target;
    rec.move_start = sprite.pos();
    rec.pending_move.reset();
    rec.curve = plan.curve;
    rec.frames_per_loop = plan.frames_per_loop;
    rec.loops = plan.loops;
    rec.loop_duration = plan.loop_duration;
    if (duration <= 0.0) {
        sprite.set_pos(plan.target);
        sprite.set_velocity(QPointF(0.0, 0.0));
    } else if (!plan.curve.empty()) {
        // The curve moves the pet from the next tick on, so a still phase at
        // the start of the loop keeps it still.
        sprite.set_velocity(QPointF(0.0, 0.0));
    } else {
        sprite.set_velocity((plan.target - sprite.pos()) / duration);
    }
    return true;
}

void BehaviorController::apply_curve(PetSprite& sprite, Record& rec, double dt) {
    if (!(dt > 0.0) || rec.curve.empty() || !rec.move_target || !rec.move_start) {
        return;
    }
    const double progress = motion::curve_progress_at_time(
        rec.curve, rec.frames_per_loop, rec.loops, rec.elapsed, rec.loop_duration);
    const QPointF desired = *rec.move_start + (*rec.move_target - *rec.move_start) * progress;
    // Integrating this velocity lands exactly on the desired point: no
    // drift, whatever the jitter of dt.
    sprite.set_velocity((desired - sprite.pos()) / dt);
}

// --- entering states ------------------------------------------------------------

void BehaviorController::set_state(Record& rec, PetSprite& sprite, motion::BehaviorState state,
                                   const std::optional<std::string>& name) {
    rec.state = state;
    rec.anim = name;
    rec.elapsed = 0.0;
    // Measured before the bind: the library times a clip at the speed the
    // previous binding left on it.
    rec.duration = name ? plan_duration(sprite, *name) : 0.0;
    if (name) {
        // Idles loop with no start to be seen, so pets showing the same one
        // may share its decoder.
        bind_with_gen(sprite, rec, *name, state == motion::BehaviorState::Idle);
    }
}

void BehaviorController::enter_idle(PetSprite& sprite, Record& rec,
                                    const std::optional<std::string>& name) {
    unpin_landing_idles(rec);
    rec.pending_move.reset();
    rec.clear_walk();
    sprite.set_velocity(QPointF(0.0, 0.0));
    const std::optional<std::string> chosen =
        name ? name : media::pick_from_pool(pools_of(sprite).idles, rec.anim, rng_);
    set_state(rec, sprite, motion::BehaviorState::Idle, chosen);
}

void BehaviorController::enter_drag(PetSprite& sprite, Record& rec) {
    const BehaviorPools& pools = pools_of(sprite);
    const std::optional<std::string> name =
        !pools.drag.empty() ? std::optional(pools.drag.front())
                            : media::pick_from_pool(pools.idles, std::nullopt, rng_);
    unpin_landing_idles(rec);
    rec.pending_move.reset();
    rec.gap_remaining = 0.0;
    rec.clear_walk();
    set_state(rec, sprite, motion::BehaviorState::Drag, name);
}

void BehaviorController::enter_thrown(PetSprite& sprite, Record& rec) {
    const BehaviorPools& pools = pools_of(sprite);
    const std::optional<std::string> name =
        !pools.drag.empty() ? std::optional(pools.drag.front())
                            : media::pick_from_pool(pools.idles, std::nullopt, rng_);
    rec.pending_move.reset();
    rec.gap_remaining = 0.0;
    rec.clear_walk();
    set_state(rec, sprite, motion::BehaviorState::Thrown, name);
    warm_landing_idles(sprite, rec);
}

void BehaviorController::enter_acts(PetSprite& sprite, Record& rec,
                                    const std::optional<std::string>& name) {
    if (sprite.probe_active()) {
        // A peeking pet only idles and turns.
        enter_idle(sprite, rec);
        return;
    }
    const std::optional<std::string> chosen =
        name ? name : media::pick_from_pool(pools_of(sprite).acts, rec.anim, rng_);
    if (!chosen) {
        enter_idle(sprite, rec);
        return;
    }
    rec.pending_move.reset();
    rec.clear_walk();
    sprite.set_velocity(QPointF(0.0, 0.0));
    set_state(rec, sprite, motion::BehaviorState::Acts, chosen);
}

void BehaviorController::enter_turn(PetSprite& sprite, Record& rec,
                                    std::optional<motion::WalkPlan> pending,
                                    const std::optional<std::string>& name) {
    const std::optional<std::string> chosen =
        name ? name : media::pick_from_pool(pools_of(sprite).turns, rec.anim, rng_);
    if (!chosen) {
        enter_idle(sprite, rec);
        return;
    }
    rec.pending_move = std::move(pending);
    rec.clear_walk();
    sprite.set_velocity(QPointF(0.0, 0.0));
    set_state(rec, sprite, motion::BehaviorState::Turn, chosen);
}

bool BehaviorController::may_bind(const PetSprite& sprite) {
    return !bind_budget_ || bind_budget_->take(sprite);
}

bool BehaviorController::bind_with_gen(PetSprite& sprite, Record& rec, const std::string& name,
                                       bool shareable) {
    const bool bound = sprite.bind_clip(name, shareable);
    rec.clear_tails();
    if (bound && rec.predictor) {
        rec.predictor->begin_anim(name);
    }
    return bound;
}

// --- entry points ------------------------------------------------------------------

void BehaviorController::on_drag_started(PetSprite& sprite) {
    install_hook(sprite);
    Record& rec = record_for(sprite, true);
    enter_drag(sprite, rec);
}

void BehaviorController::on_drag_released(PetSprite& sprite) {
    if (sprite.interaction_state() == motion::InteractionState::Thrown) {
        return;
    }
    if (Record* rec = find_record(sprite)) {
        enter_idle(sprite, *rec);
    }
}

bool BehaviorController::on_sprite_clicked(PetSprite& sprite) {
    if (sprite.interaction_state() != motion::InteractionState::Normal) {
        return false;
    }
    const BehaviorPools& pools = pools_of(sprite);
    if (pools.clicks.empty()) {
        return false;
    }
    Record& rec = record_for(sprite, false);
    const std::optional<std::string> name = media::pick_from_pool(pools.clicks, rec.anim, rng_);
    rec.pending_move.reset();
    rec.gap_remaining = 0.0;
    rec.clear_walk();
    sprite.set_velocity(QPointF(0.0, 0.0));
    set_state(rec, sprite, motion::BehaviorState::Click, name);
    return true;
}

bool BehaviorController::play_once(PetSprite& sprite, const std::string& name) {
    if (sprite.interaction_state() != motion::InteractionState::Normal) {
        return false;
    }
    if (media::ClipLibrary* library = sprite.library()) {
        bool listed = true;
        try {
            listed = motion::pool_has(library->names(), name);
        } catch (...) {
            // A library that cannot list its names skips the check.
        }
        if (!listed) {
            return false;
        }
    }
    Record& rec = record_for(sprite, false);
    rec.state = motion::BehaviorState::Acts;
    rec.pending_move.reset();
    rec.clear_walk();
    rec.clear_tails();
    sprite.set_velocity(QPointF(0.0, 0.0));
    rec.elapsed = 0.0;
    rec.anim = name;
    rec.duration = plan_duration(sprite, name);
    // Bound directly: a menu action does not void a prediction.
    sprite.bind_clip(name);
    return true;
}

bool BehaviorController::play_move_once(PetSprite& sprite, const std::string& name) {
    if (sprite.interaction_state() != motion::InteractionState::Normal) {
        return false;
    }
    if (!motion::pool_has(pools_of(sprite).moves, name)) {
        return false;
    }
    Record& rec = record_for(sprite, false);
    if (!plan_move(sprite, rec, name)) {
        enter_acts(sprite, rec);
        return false;
    }
    return true;
}

void BehaviorController::forget(PetSprite& sprite) {
    std::unique_ptr<Record> rec;
    if (const auto found = records_.find(&sprite); found != records_.end()) {
        rec = std::move(found->second);
        records_.erase(found);
        QObject::disconnect(rec->gone);
    }
    if (sprite.clip_finished_owner() == this) {
        sprite.set_clip_finished_hook({}, nullptr);
    }
    if (!rec) {
        return;
    }
    unpin_landing_idles(*rec);
    if (rec->was_flying) {
        // The shell's flight bookkeeping must never keep a removed pet.
        rec->was_flying = false;
        report_flight(sprite, false);
    }
}

std::optional<motion::BehaviorState> BehaviorController::state_of(const PetSprite& sprite) const {
    const Record* rec = find_record(sprite);
    return rec ? std::optional(rec->state) : std::nullopt;
}

std::optional<std::string> BehaviorController::anim_of(const PetSprite& sprite) const {
    const Record* rec = find_record(sprite);
    return rec ? rec->anim : std::nullopt;
}

// --- geometry and timing ------------------------------------------------------------

motion::BodyGeometry BehaviorController::body_geometry(const PetSprite& sprite) {
    if (media::ClipLibrary* library = sprite.library()) {
        CachedPools& cached = cache_entry(*library);
        if (!cached.body_box) {
            cached.body_box =
                media::character_body_box(library->character_id(), library->geometry_root());
        }
        if (const std::optional<media::BodyBox>& box = *cached.body_box) {
            const double s = sprite.scale();
            return {box->x1 * s, box->y1 * s, (box->x2 - box->x1) * s, (box->y2 - box->y1) * s};
        }
    }
    const QRect r = sprite.rect();
    return {0.0, 0.0, double(r.width()), double(r.height())};
}

std::optional<motion::Facing> BehaviorController::facing_want(const PetSprite& sprite) {
    return motion::inward_facing_of(sprite.pos(), body_geometry(sprite), bounds_, margin_);
}

bool BehaviorController::awaits_its_length(PetSprite& sprite, Record& rec) {
    const motion::TailWindow* tail = nullptr;
    switch (rec.state) {
        case motion::BehaviorState::Idle:
            tail = &rec.idle_tail;
            break;
        case motion::BehaviorState::Turn:
            tail = &rec.turn_tail;
            break;
        case motion::BehaviorState::Acts:
            tail = &rec.acts_tail;
            break;
        case motion::BehaviorState::Click:
            tail = &rec.click_tail;
            break;
        case motion::BehaviorState::Move:
        case motion::BehaviorState::Drag:
        case motion::BehaviorState::Thrown:
            return false;
    }
    if (!rec.anim || rec.duration > 0.0) {
        return false;
    }
    // On a first start a clip's length is read in the background: until it
    // is known the state keeps its animation, ends early only on the clip's
    // own end, and gives up waiting after a bound for a clip that never
    // tells its length.
    rec.duration = plan_duration(sprite, *rec.anim);
    return rec.duration <= 0.0 && !tail->clip_finished &&
           rec.elapsed < motion::UNKNOWN_LENGTH_WAIT_S;
}

double BehaviorController::plan_duration(PetSprite& sprite, const std::string& name) {
    media::ClipLibrary* library = sprite.library();
    if (!library) {
        return 0.0;
    }
    double d = 0.0;
    try {
        d = library->duration(name);
    } catch (...) {
        return 0.0;
    }
    if (!std::isfinite(d) || d <= 0.0) {
        return 0.0;
    }
    // The library times a clip at the clip's current speed; the state plays
    // at the sprite's.
    const double s = sprite.playback_speed();
    double c = 0.0;
    try {
        c = library->movie(name)->playback_speed();
    } catch (...) {
    }
    return (s > 0.0 && c > 0.0) ? d * c / s : d;
}

void BehaviorController::clamp_into_bounds(PetSprite& sprite) {
    // The body, not the canvas, is brought inside.
    const QRect r = sprite.rect();
    const QRect b = sprite.body_rect();
    const QPoint off = b.topLeft() - r.topLeft();
    const double lo_x = bounds_.x() - off.x();
    const double lo_y = bounds_.y() - off.y();
    const double hi_x = lo_x + bounds_.width() - b.width();
    const double hi_y = lo_y + bounds_.height() - b.height();
    const QPointF pos = sprite.pos();
    const double x = std::clamp(pos.x(), lo_x, std::max(lo_x, hi_x));
    const double y = std::clamp(pos.y(), lo_y, std::max(lo_y, hi_y));
    if (x != pos.x() || y != pos.y()) {
        sprite.set_pos(QPointF(x, y));
    }
}

}  // namespace pet::sprite
