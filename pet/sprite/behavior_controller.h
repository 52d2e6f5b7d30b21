// What every pet of one overlay window does while nobody holds it: which
// animation plays next, when it turns, where it walks and how fast, how it
// answers a click, and what it shows while dragged or flying. One
// controller per screen host, ticked before the collision world and the
// flight physics; the window's advance then integrates the velocity set
// here. Positions are written only at the end of a walk and when a pet is
// pulled back into the bounds; a dragged or flying pet is only given its
// drag animation.
//
// State time is the sum of the tick steps, never a clock; the clip's own
// evidence only gates when a state whose time is up may end. GUI thread.
#pragma once

#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/random_source.h"
#include "pet/media/character_manifest.h"
#include "pet/motion/behavior_roll.h"
#include "pet/motion/behavior_tails.h"
#include "pet/sprite/behavior_prediction.h"
#include "pet/sprite/clip_bind_budget.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/prewarm_worker.h"

namespace pet::media {
class Clip;
class ClipLibrary;
}  // namespace pet::media

namespace pet::sprite {

// The pools one character's animations fall into.
struct BehaviorPools {
    std::vector<std::string> idles;
    std::vector<std::string> turns;
    std::vector<std::string> moves;
    std::vector<std::string> clicks;
    std::vector<std::string> acts;
    std::vector<std::string> drag;  // zero or one name
};

inline constexpr double DEFAULT_PREDICT_LEAD_S = 0.35;

class BehaviorController {
  public:
    // `rng` must outlive the controller; the process's generator without.
    explicit BehaviorController(const QRect& bounds, RandomSource* rng = nullptr,
                                int margin = media::MOVE_MARGIN,
                                int min_distance = media::MOVE_MIN_PX,
                                int max_distance = media::MOVE_MAX_PX);
    ~BehaviorController();
    BehaviorController(const BehaviorController&) = delete;
    BehaviorController& operator=(const BehaviorController&) = delete;

    // --- what the host and the shell set --------------------------------
    const QRect& bounds() const { return bounds_; }
    void set_bounds(const QRect& bounds) { bounds_ = bounds; }
    bool no_move() const { return no_move_; }
    void set_no_move(bool on) { no_move_ = on; }
    double animation_gap_seconds() const { return gap_seconds_; }
    // Cleaned to 0..3600; 0 ends every running gap (its current step plays out).
    void set_animation_gap_seconds(double seconds);
    double predict_lead_s() const { return predict_lead_s_; }
    void set_predict_lead_s(double seconds) { predict_lead_s_ = seconds; }
    bool predict_enabled() const { return predict_enabled_; }
    void set_predict_enabled(bool on) { predict_enabled_ = on; }
    // Whether music plays for the singing chain; a throw counts as no.
    void set_sing_continue_provider(std::function<bool()> provider) {
        sing_continue_provider_ = std::move(provider);
    }
    // Called on every edge of a pet's flight (bubbles wait while it flies).
    void set_on_flight_changed(std::function<void(PetSprite&, bool flying)> hook) {
        on_flight_changed_ = std::move(hook);
    }
    // Records created from now on get their predictors from `factory`.
    void set_predictor_factory(PredictorFactory factory) {
        predictor_factory_ = std::move(factory);
    }
    // Where warm-ups are queued; the shared "sprite-prewarm" worker without.
    void set_prewarm_queue(PrewarmQueue* queue) { prewarm_queue_ = queue; }
    // The allowance the chain's own binds (a first clip, the next one when
    // a state ends) draw from; every bind at once without one. It must
    // outlive the controller.
    void set_bind_budget(ClipBindBudget* budget) { bind_budget_ = budget; }

    // --- the window's entry points ----------------------------------------
    // One step for each sprite, in the given (z-) order. dt in seconds.
    void tick(const std::vector<PetSprite*>& sprites, double dt);
    // A press became a real drag.
    void on_drag_started(PetSprite& sprite);
    // A release that was not a click; a thrown pet ends its flight through
    // the tick.
    void on_drag_released(PetSprite& sprite);
    // False when the pet is held or flies, or has no click animation.
    bool on_sprite_clicked(PetSprite& sprite);
    // One action by name (menus, feeding, the agent link); false when the
    // library does not list the name.
    bool play_once(PetSprite& sprite, const std::string& name);
    // One walk with the given walk animation (menus).
    bool play_move_once(PetSprite& sprite, const std::string& name);
    // The sprite left the window; another controller may take it over.
    void forget(PetSprite& sprite);
    // The bound clip's end signal; installed as every driven sprite's hook.
    void on_clip_finished(PetSprite& sprite);

    // --- what the shell reads ---------------------------------------------
    std::optional<motion::BehaviorState> state_of(const PetSprite& sprite) const;
    std::optional<std::string> anim_of(const PetSprite& sprite) const;
    // The pools of a library, cached until its playable stamp changes.
    const BehaviorPools& categories(media::ClipLibrary& library);

  private:
    struct Record;

    Record& record_for(PetSprite& sprite, bool with_predictor);
    Record* find_record(const PetSprite& sprite);
    const Record* find_record(const PetSprite& sprite) const;
    void install_hook(PetSprite& sprite);
    void report_flight(PetSprite& sprite, bool flying);
    const BehaviorPools& pools_of(PetSprite& sprite);
    struct CachedPools;
    CachedPools& cache_entry(media::ClipLibrary& library);

    void state_step(PetSprite& sprite, Record& rec, double dt);
    void step_move(PetSprite& sprite, Record& rec, double dt);
    void step_turn(PetSprite& sprite, Record& rec, bool probing);
    void step_acts(PetSprite& sprite, Record& rec);
    void roll_next(PetSprite& sprite, Record& rec);
    void play_predicted(PetSprite& sprite, Record& rec, const std::string& name);

    bool plan_move(PetSprite& sprite, Record& rec, const std::optional<std::string>& name);
    bool start_move(PetSprite& sprite, Record& rec, const motion::WalkPlan& plan);
    void apply_curve(PetSprite& sprite, Record& rec, double dt);

    void set_state(Record& rec, PetSprite& sprite, motion::BehaviorState state,
                   const std::optional<std::string>& name);
    void enter_idle(PetSprite& sprite, Record& rec, const std::optional<std::string>& name = {});
    void enter_drag(PetSprite& sprite, Record& rec);
    void enter_thrown(PetSprite& sprite, Record& rec);
    void enter_acts(PetSprite& sprite, Record& rec, const std::optional<std::string>& name = {});
    void enter_turn(PetSprite& sprite, Record& rec, std::optional<motion::WalkPlan> pending = {},
                    const std::optional<std::string>& name = {});
    bool bind_with_gen(PetSprite& sprite, Record& rec, const std::string& name,
                       bool shareable = false);
    // Whether a state of `sprite` may end (and so bind) in this tick.
    bool may_bind(const PetSprite& sprite);

    motion::BodyGeometry body_geometry(const PetSprite& sprite);
    std::optional<motion::Facing> facing_want(const PetSprite& sprite);
    double plan_duration(PetSprite& sprite, const std::string& name);
    // Whether an idle, turn, action or click state still waits for its
    // animation's length to become known (the tick then leaves it alone).
    bool awaits_its_length(PetSprite& sprite, Record& rec);
    void clamp_into_bounds(PetSprite& sprite);

    // Tails, gap, singing, landing warm-up and prediction.
    bool tail_passes(PetSprite& sprite, Record& rec, double dt);
    bool start_animation_gap(PetSprite& sprite, Record& rec);
    void gap_step(PetSprite& sprite, Record& rec);
    bool continue_sing(PetSprite& sprite, Record& rec);
    void warm_landing_idles(PetSprite& sprite, Record& rec);
    void unpin_landing_idles(Record& rec);
    void maybe_predict(Record& rec);
    std::unique_ptr<Predictor> make_predictor(PetSprite& sprite);
    void warm_predicted(PetSprite& sprite, const std::string& name);
    PrewarmQueue& prewarm_queue();

    QRect bounds_;
    RandomSource* rng_;
    int margin_;
    int min_distance_;
    int max_distance_;
    bool no_move_ = false;
    double gap_seconds_ = 0.0;
    double predict_lead_s_ = DEFAULT_PREDICT_LEAD_S;
    bool predict_enabled_ = true;
    std::function<bool()> sing_continue_provider_;
    std::function<void(PetSprite&, bool)> on_flight_changed_;
    PredictorFactory predictor_factory_ = make_idle_predictor;
    PrewarmQueue* prewarm_queue_ = nullptr;
    ClipBindBudget* bind_budget_ = nullptr;

    std::map<const PetSprite*, std::unique_ptr<Record>> records_;
    struct CachedPools {
        std::optional<std::uint64_t> stamp;  // nothing until the pools are built
        BehaviorPools pools;
        // The geometry root is fixed for a library's life; the lookup
        // resolves directories, too slow for every tick.
        std::optional<std::optional<media::BodyBox>> body_box;
        QMetaObject::Connection gone;
    };
    // Keyed by library without keeping it alive: an entry leaves with it.
    std::map<const media::ClipLibrary*, CachedPools> pools_cache_;
};

}  // namespace pet::sprite
