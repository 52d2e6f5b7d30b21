// A pet of the overlay topology: not a window but an object that one
// composite overlay window draws, hit-tests and routes the mouse to. Moving
// a pet changes its position and reports the old and new paint rectangles
// to that window, which repaints only that region.
//
// All geometry is in the window's local logical coordinates (x right, y
// down); only rendered pixels follow the device pixel ratio. GUI thread only.
#pragma once

#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QScreen>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "pet/media/catalogue.h"
#include "pet/media/clip.h"
#include "pet/media/decoded_frames.h"
#include "pet/motion/physics.h"
#include "pet/motion/sprite_states.h"
#include "pet/sprite/shared_decode_ticket.h"

class QPainter;

namespace pet::media {
class ClipLibrary;
}  // namespace pet::media

namespace pet::sprite {

inline constexpr int SQUASH_DURATION_MS = 220;
// A press hits a pet only on a pixel at least this opaque.
inline constexpr int ALPHA_HIT_THRESHOLD = 16;
inline constexpr double DRAG_SPRING_K = 300.0;
inline constexpr double DRAG_SPRING_C = 24.0;
inline constexpr double DEFAULT_RECYCLE_MINUTES = 10.0;

class PetSprite;

// A repaint request: the window repaints old ∪ new. Both are paint bounds,
// so rotated or squashed pixels outside rect() are erased and redrawn too.
struct PaintChange {
    QRect old_bounds;
    QRect new_bounds;
    friend bool operator==(const PaintChange&, const PaintChange&) = default;
};

// Installed by the window that draws the sprite. Different rectangles mean
// motion, equal ones a new frame in place.
using DirtyCallback = std::function<void(const QRect& old_bounds, const QRect& new_bounds)>;
// Wakes the window's tick driver to full speed.
using KineticCallback = std::function<void()>;
// Called inside the bound clip's end signal.
using ClipFinishedHook = std::function<void(PetSprite&)>;

class PetSprite : public QObject {
    Q_OBJECT

  public:
    // Writes the initial position ((0, 0) when absent) through set_pos
    // after every field is set. Binds no clip.
    explicit PetSprite(media::ClipLibrary* library, std::optional<QPointF> pos = std::nullopt,
                       motion::Facing facing = motion::Facing::Left,
                       double scale = media::DEFAULT_SCALE, QObject* parent = nullptr);
    ~PetSprite() override;

    // --- library ---------------------------------------------------------
    media::ClipLibrary* library() const { return library_; }
    // A character switch; the caller rebinds a clip afterwards.
    void set_library(media::ClipLibrary* library);

    // --- placement -------------------------------------------------------
    QPointF pos() const { return pos_; }
    // The only writer of the position: clamps the body into its domain,
    // stores, and reports old and new paint bounds when something visible
    // changed.
    void set_pos(const QPointF& point);
    const std::optional<QRectF>& bounds() const { return bounds_; }
    // The single-rectangle domain; a rectangle re-clamps the position at once.
    void set_bounds(const std::optional<QRectF>& rect);
    // The standable rectangles (one per screen); they apply from the next
    // position write. Absent restores the single-rectangle rules.
    const std::optional<QList<QRectF>>& clamp_rects() const { return clamp_rects_; }
    void set_clamp_rects(const std::optional<QList<QRectF>>& rects);
    // The relaxed domain while peeking with bounds set, else nothing.
    std::optional<QRectF> probe_clamp_bounds() const;
    // Whether the body rests on the floor of its domain.
    bool at_ground() const;
    // A body not wholly on the screens is moved into the nearest one.
    void snap_into_screen_if_needed();

    // --- geometry ---------------------------------------------------------
    // Logical size of the canvas at the current scale.
    QSize logical_size() const { return logical_size_; }
    // Pixel size of the rendered frame: logical size × dpr.
    QSize physical_size() const;
    // The canvas rectangle: the position truncated, the logical size.
    // Memoised; a copy, so no caller can move the sprite through it.
    QRect rect() const;
    // The body box relative to the canvas (the whole canvas without one).
    QRect body_local_rect() const;
    QRect body_rect() const;
    // Everything the sprite may paint: rect() plus rotated and squashed
    // corners. Windows repaint a sprite whenever their dirty region meets it.
    // Memoised on everything it depends on.
    QRect paint_bounds() const;

    // --- state -------------------------------------------------------------
    QPointF velocity() const { return velocity_; }
    // A non-zero velocity wakes the tick driver.
    void set_velocity(const QPointF& velocity);
    motion::Facing facing() const { return facing_; }
    void set_facing(motion::Facing facing);
    double scale() const { return scale_; }
    // Throws std::invalid_argument for a value <= 0.
    void set_scale(double scale);
    double dpr() const { return dpr_; }
    // Throws std::invalid_argument for a value <= 0.
    void set_dpr(double ratio);
    bool visible() const { return visible_; }
    void set_visible(bool visible);
    motion::InteractionState interaction_state() const { return interaction_state_; }
    void set_interaction_state(motion::InteractionState state) { interaction_state_ = state; }
    bool dragging() const { return dragging_; }

    QScreen* home_screen() const { return home_screen_; }
    void set_home_screen(QScreen* screen) { home_screen_ = screen; }

    // Peek pose: tilt (degrees, clockwise) and visible share (1 = no peek).
    double probe_angle() const { return probe_angle_; }
    double probe_exposure() const { return probe_exposure_; }
    bool probe_active() const { return probe_exposure_ < 1.0; }
    // Write the pose before the target position: the pose picks the domain.
    void set_probe_pose(double angle_deg, double exposure);
    void clear_probe_pose();

    double throw_rotation() const { return throw_angle_; }
    void set_throw_rotation(double angle_deg);
    void clear_throw_rotation() { set_throw_rotation(0.0); }

    // Stable member identity in the collision world, "pet-sprite-N",
    // numbered in the order of first reading; never reused.
    const QString& collision_id() const;
    bool collision_enabled() const { return collision_enabled_; }
    void set_collision_enabled(bool enabled) { collision_enabled_ = enabled; }

    // --- settings the shell writes ----------------------------------------
    bool drag_physics() const { return drag_physics_; }
    void set_drag_physics(bool on) { drag_physics_ = on; }
    bool drop_gravity() const { return drop_gravity_; }
    void set_drop_gravity(bool on) { drop_gravity_ = on; }
    double throw_speed_cap() const { return throw_speed_cap_; }
    void set_throw_speed_cap(double cap) { throw_speed_cap_ = cap; }
    double playback_speed() const { return playback_speed_; }
    // Also pushed to the bound clip.
    void set_playback_speed(double speed);
    double ffmpeg_recycle_minutes() const { return recycle_minutes_; }
    void set_ffmpeg_recycle_minutes(double minutes);
    double drag_spring_k() const { return drag_spring_k_; }
    double drag_spring_c() const { return drag_spring_c_; }
    void set_drag_spring(double k, double c);

    // --- window services ----------------------------------------------------
    void set_dirty_callback(DirtyCallback callback) { dirty_cb_ = std::move(callback); }
    void set_kinetic_callback(KineticCallback callback) { kinetic_cb_ = std::move(callback); }
    bool has_dirty_callback() const { return static_cast<bool>(dirty_cb_); }
    // Monotonic seconds of the drag trail.
    void set_clock(std::function<double()> clock) { clock_ = std::move(clock); }

    // --- clip binding --------------------------------------------------------
    // Binds and starts the named clip; false when the library lacks it
    // (nothing is bound then, the last frame stays) or the start is refused.
    // A `shareable` clip (an idle) shares its decoder with other pets
    // showing it, through the decode hub when one is set.
    bool bind_clip(const std::string& name, bool shareable = false);
    // Plays the bound clip again from frame 0; false without a clip or when
    // the start is refused.
    bool restart_clip();
    media::Clip* clip() const { return clip_.data(); }
    // The process's decode hub (null: every clip decodes on its own); it
    // must outlive the sprite.
    void set_decode_hub(media::DecodeFanoutHub* hub) { shared_decode_.set_hub(hub); }
    // Nothing before the first bind; empty after a bind of a missing name.
    const std::optional<std::string>& clip_name() const { return clip_name_; }
    // The hook and the object that installed it (so an owner can tell
    // whether it is already its own).
    void set_clip_finished_hook(ClipFinishedHook hook, const void* owner);
    const void* clip_finished_owner() const { return clip_finished_owner_; }
    // Flight playback factor; written only on a change above 0.05.
    void set_flight_anim_speed(double factor);
    // Writes playback_speed back at the end of every flight.
    void reset_playback_speed();
    // Hold and release the clip's playback clock; both idempotent.
    void pause_clip();
    void resume_clip();
    bool clip_paused() const { return clip_paused_; }
    // Releases the clip and forgets the window's callbacks.
    void close();

    // --- frames and painting ---------------------------------------------
    // One tick: spring, velocity, squash. What to repaint, or nothing.
    std::optional<PaintChange> advance(double dt);
    void paint(QPainter& painter);
    // The click and collision feedback: 220 ms of widening and flattening.
    void squash();
    bool squashing() const { return squash_progress_.has_value(); }
    // The rectangle the frame is stretched into at the current progress.
    QRect squash_rect() const;
    // Alpha 0..255 of the frame under a point relative to rect()'s top-left.
    int alpha_at(const QPointF& local) const;
    // Whether a press at a window point (truncated to whole pixels) hits the
    // visible pet: inside paint_bounds() and alpha at least 16.
    bool hits(const QPointF& window_point) const;
    // The visible part of the cached frame at the physical size, tagged
    // with dpr: unmirrored, whatever the facing; it sits at
    // pixmap_offset() in a frame of physical_size().
    const QPixmap& pixmap() const { return pixmap_; }
    QPoint pixmap_offset() const { return frame_offset_; }
    // The frame as the screen shows it (a copy, mirrored for a pet facing
    // right): for icons, never per frame.
    QPixmap shown_pixmap() const;

    // --- pointer ---------------------------------------------------------
    // A click candidate: grab offset and one trail sample; stops the pet.
    void on_press(const QPointF& point);
    // The press became a real drag; idempotent.
    void begin_drag();
    void on_move(const QPointF& point);
    // Drop in place or throw.
    void on_release(const QPointF& point);
    // Stops the drag spring where the pet is: nothing pulls it toward the
    // last pointer position any more (the slingshot holds the pet still).
    void clear_spring();

  private:
    struct Signature {
        const media::Clip* clip = nullptr;
        int frame = 0;
        double scale = 0.0;
        double dpr = 0.0;
        // Drawn from the clip's cached first frame, not from a frame the
        // clip delivered.
        bool stand_in = false;
        friend bool operator==(const Signature&, const Signature&) = default;
    };

    QList<QRectF> clamp_targets() const;
    std::optional<QRectF> ground_domain() const;
    std::optional<QRectF> settling_rect() const;
    void report(const QRect& old_bounds, const QRect& new_bounds);
    void note_kinetic();
    void disconnect_clip();
    void apply_pause_state();
    void push_clip_settings();
    // Starts the bound clip, registered with the decode hub first.
    bool start_bound_clip();
    bool mirrored() const;
    void rebuild_frame();
    // What the frame with this identity is kept under at the pet's size.
    media::KeptFrameKey shown_frame_key(const QString& identity) const;
    // Shows the visible part of a frame of the pet's physical size, the
    // image carrying its pixel ratio.
    void show_frame_part(media::VisibleFrame visible);
    // Where the shown part goes in window coordinates, for a frame drawn at
    // `frame` (rect() or the squashed rect).
    QRectF shown_part_rect(const QRectF& frame) const;
    void invalidate_frames();
    double now() const;
    void on_frame_changed(int index);
    // Frame 0 from the process's first-frame cache when the clip has none
    // of its own yet.
    void take_first_frame_stand_in();
    void on_clip_finished();
    QRect squash_envelope() const;

    media::ClipLibrary* library_ = nullptr;
    QPointF pos_;
    QPointF velocity_;
    motion::Facing facing_ = motion::Facing::Left;
    double scale_ = media::DEFAULT_SCALE;
    QSize logical_size_;
    double dpr_ = 1.0;
    std::optional<QRectF> bounds_;
    std::optional<QList<QRectF>> clamp_rects_;
    QPointer<QScreen> home_screen_;
    DirtyCallback dirty_cb_;
    KineticCallback kinetic_cb_;
    double probe_angle_ = 0.0;
    double probe_exposure_ = 1.0;
    double throw_angle_ = 0.0;
    bool visible_ = true;
    motion::InteractionState interaction_state_ = motion::InteractionState::Normal;
    mutable QString collision_id_;
    bool collision_enabled_ = true;
    bool drag_physics_ = false;
    bool drop_gravity_ = false;
    double throw_speed_cap_ = motion::MAX_THROW_SPEED;
    double playback_speed_ = 1.0;
    double recycle_minutes_ = DEFAULT_RECYCLE_MINUTES;

    // Memoised geometry: each keeps the key it was computed from.
    mutable QRect rect_;
    mutable std::tuple<int, int, int, int> rect_key_{0, 0, -1, -1};
    mutable std::optional<QRect> body_local_;
    mutable const media::ClipLibrary* body_local_library_ = nullptr;
    mutable QRect paint_bounds_;
    mutable std::optional<std::tuple<QRect, double, double, bool>> paint_bounds_key_;

    // Clip binding and frame cache.
    // Guarded: the library may destroy a clip while it is bound.
    QPointer<media::Clip> clip_;
    std::optional<std::string> clip_name_;
    bool clip_shareable_ = false;
    SharedDecodeTicket shared_decode_;
    QMetaObject::Connection frame_connection_;
    QMetaObject::Connection finished_connection_;
    ClipFinishedHook clip_finished_hook_;
    const void* clip_finished_owner_ = nullptr;
    std::optional<Signature> signature_;
    bool frame_dirty_ = false;
    // Shown from the bind until the clip delivers its first frame, so a
    // new animation appears without waiting for its decoder.
    QImage first_frame_stand_in_;
    QPixmap pixmap_;
    QImage hit_image_;
    // Where pixmap_ and hit_image_ sit in the whole frame, and its size;
    // physical pixels.
    QPoint frame_offset_;
    QSize frame_canvas_;
    bool clip_paused_ = false;
    std::optional<double> squash_progress_;
    std::optional<QRect> last_reported_;

    // Pointer.
    bool dragging_ = false;
    std::optional<QPointF> grab_offset_;
    motion::PointerTrail trail_;
    std::optional<QPointF> spring_target_;
    QPointF spring_velocity_;
    bool spring_active_ = false;
    double drag_spring_k_ = DRAG_SPRING_K;
    double drag_spring_c_ = DRAG_SPRING_C;
    std::function<double()> clock_;
};

// The Manhattan distance from the press at which a press becomes a drag:
// DRAG_THRESHOLD × scale.
double drag_threshold_px(double scale);
bool passes_drag_threshold(const QPointF& press, const QPointF& point, double scale);

}  // namespace pet::sprite
