// The one interface through which windows, sprites, the behaviour, the
// library and menus use an animation, whatever plays it (WebM decoder,
// frame sequence, GIF). A clip plays one animation once per start; looping
// is the caller's business. Clips are owned by their library (Qt parent)
// and live on the GUI thread.
//
// Every frame number a clip reports is the source frame index on the
// animation's own timeline, never a count of consumed frames.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace pet::media {

// Whether a clip still exists, for threads other than its own: a worker
// holds a lease while it calls into the clip, and the clip's end waits for
// the leases it has given out. A QPointer cannot do this: testing it on a
// worker races with the deletion on the GUI thread.
struct ClipLife {
    std::mutex mutex;
    std::condition_variable released;
    bool alive = true;
    int leases = 0;
};

class Clip : public QObject {
    Q_OBJECT

  public:
    static constexpr double MIN_PLAYBACK_SPEED = 0.1;

    explicit Clip(QObject* parent = nullptr);
    ~Clip() override;

    // --- used on every clip --------------------------------------------
    // Starts from frame 0. False when refused: the caller then treats the
    // animation as not playing and falls back.
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Callers only pass 0, to show frame 0 at once before a restart.
    virtual bool jumpToFrame(int index) = 0;
    // Frames in one play, at least 1.
    virtual int frameCount() const = 0;
    // Seconds of one play at the current speed; 0.0 while unknown.
    virtual double duration() const = 0;
    // Source frame index of the current frame (0 before any frame).
    virtual int currentFrameNumber() const = 0;
    virtual QPixmap currentPixmap() const = 0;

    // --- offered by some kinds; the defaults do nothing ----------------
    virtual void pause() {}
    virtual void resume() {}
    // Null by default: callers then convert currentPixmap().
    virtual QImage currentImage() const { return {}; }
    // Whether a frame is on show, without building one to find out.
    virtual bool has_display_frame() const {
        return !currentImage().isNull() || !currentPixmap().isNull();
    }
    virtual void clear_display_frame() {}
    virtual int decode_throttle_divisor() const { return 1; }
    virtual void set_decode_throttle(int /*divisor*/) {}
    virtual bool decode_pace_external() const { return false; }
    virtual void set_decode_pace_external(bool /*value*/) {}
    virtual void set_recycle_minutes(double /*minutes*/) {}
    // Make frame count and duration known; may block (worker threads).
    virtual void warm_meta() {}
    // Decode and cache frame 0 ahead of playing (worker threads).
    virtual void warm_first_frame() {}
    // Ends the warm work in flight (a metadata probe, a first-frame decode)
    // at once, so that whoever waits for it is not held for its length.
    virtual void cancel_warm() {}
    // End of life before the library lets the clip go (cleanup for WebM,
    // close for frame sequences); stopping is enough for the others.
    virtual void end_of_life() { stop(); }

    // Source file of a WebM or GIF clip, the asset identity for fan-out and
    // warming; nothing for a frame sequence.
    virtual std::optional<QString> path() const { return std::nullopt; }

    // Whether the clip plays now, and whether it waits parked at a loop end.
    virtual bool is_running() const { return false; }
    // Each frame is the same image (the same pixels, the same cache key)
    // every time it is shown, so what is made of it may be kept and reused.
    virtual bool frames_repeat() const { return false; }
    // The size its shower paints frames at, physical pixels (invalid: none
    // known); a clip that decodes frames itself may decode them at that size.
    virtual void set_decode_size(QSize /*size*/) {}
    // The frame on show under a name that is the same every time the clip
    // shows it again (clips whose frames repeat); empty when there is none.
    virtual QString current_frame_identity() const { return {}; }
    // Asked on the GUI thread before a frame is decoded ahead of its turn:
    // true when whoever shows the clip keeps a finished form of the frame
    // with this identity, so decoding it can wait until currentImage() is
    // asked for (usually never). Clips that cannot wait ignore it.
    using FrameKeptElsewhere = std::function<bool(const QString& identity)>;
    void set_frame_kept_elsewhere(FrameKeptElsewhere probe) { kept_elsewhere_ = std::move(probe); }
    virtual bool soft_parked() const { return false; }
    virtual void set_soft_parked(bool /*value*/) {}

    // Sibling libraries wait for another library's first-frame decode of
    // the same file instead of decoding it again (WebM).
    virtual bool first_frame_warm_adoptable() const { return false; }
    // The first-frame warm is cheap; siblings skip it (frame sequence).
    virtual bool first_frame_warm_trivial() const { return false; }

    // Speed factor, at least MIN_PLAYBACK_SPEED.
    double playback_speed() const { return playback_speed_; }
    virtual void set_playback_speed(double speed);

    // First-frame protection: set by the library on interaction clips and,
    // separately, by the behaviour while a thrown pet flies over its idle
    // clips, so that clearing one never clears the other. Read from worker
    // threads by the first-frame registry.
    bool ffr_pinned() const { return ffr_pinned_.load(); }
    virtual void set_ffr_pinned(bool value) { ffr_pinned_.store(value); }
    bool ffr_landing_pinned() const { return ffr_landing_pinned_.load(); }
    virtual void set_ffr_landing_pinned(bool value) { ffr_landing_pinned_.store(value); }
    bool ffr_is_pinned() const { return ffr_pinned() || ffr_landing_pinned(); }

    const std::shared_ptr<ClipLife>& life() const { return life_; }

  signals:
    void frameChanged(int index);
    // The end of one play has been consumed; at most once per play.
    void finished();
    // A start was refused or decoding failed. Nothing needs to listen.
    void errorOccurred(const QString& message);

  protected:
    // First statement of every destructor of a clip kind that worker threads
    // call into: refuses new leases, cancels a first-frame warm in flight
    // and waits for the leases out, while the whole object still exists.
    void end_leases();

    double playback_speed_ = 1.0;
    FrameKeptElsewhere kept_elsewhere_;

  private:
    std::shared_ptr<ClipLife> life_ = std::make_shared<ClipLife>();
    std::atomic<bool> ffr_pinned_{false};
    std::atomic<bool> ffr_landing_pinned_{false};
};

// A handle on a clip that any thread may hold and use; it never keeps the
// clip alive beyond a call.
class ClipRef {
  public:
    ClipRef() = default;
    // On the clip's own thread.
    explicit ClipRef(Clip* clip);

    // Runs `work` on the clip when it still exists, holding it meanwhile;
    // false when the clip has ended (or there is none).
    bool with_clip(const std::function<void(Clip&)>& work) const;

  private:
    Clip* clip_ = nullptr;
    std::shared_ptr<ClipLife> life_;
};

// The current frame as an image: currentImage() when the clip offers one,
// else its pixmap converted.
QImage clip_current_image(const Clip& clip);

}  // namespace pet::media
