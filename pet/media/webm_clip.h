// The player of one transparent WebM file (VP9 with alpha, 640×360).
//
// An FFmpeg child decodes the file to raw RGBA frames; a reader thread per
// fresh start stamps each with its source index and feeds a queue of 8; a
// precise timer on the GUI thread takes exactly one item per tick. Every
// play ends with `finished`; one whose decoder failed (a missing, truncated
// or foreign file) emits `errorOccurred` once, right before it. When the
// exact frame count is known, one looping decoder serves all replays: at
// each loop end the reader delivers the end of the play and waits up to 1 s
// for the clip to be started again, so a replay costs no process start and
// shows no gap.
//
// Retired readers are reaped without waiting; what a clip cannot confirm
// dead at cleanup goes to the orphan sweep (orphan_clip_registry.h).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <QImage>
#include <QPixmap>
#include <QTimer>

#include "pet/media/clip.h"
#include "pet/media/media_memory_figures.h"
#include "pet/media/webm_core.h"

namespace pet::media {

class WebMClip : public Clip {
    Q_OBJECT

  public:
    explicit WebMClip(std::filesystem::path path, QObject* parent = nullptr);
    // Runs cleanup.
    ~WebMClip() override;

    bool start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    bool jumpToFrame(int index) override;
    int frameCount() const override;
    double duration() const override;
    int currentFrameNumber() const override { return current_frame_index_; }
    QImage currentImage() const override { return current_image_; }
    // Built only for callers that ask; the overlay paints the image.
    QPixmap currentPixmap() const override;
    void clear_display_frame() override;
    // A file decodes to the same pixels at every pass: a frame is named by
    // the file's version and its index on the file's timeline, so a looping
    // pet scales each frame once, and pets of one size share the result.
    bool frames_repeat() const override { return true; }
    QString current_frame_identity() const override;

    void set_playback_speed(double speed) override;
    int decode_throttle_divisor() const override { return core_->throttle_divisor(); }
    void set_decode_throttle(int divisor) override;
    bool decode_pace_external() const override { return decode_pace_external_; }
    void set_decode_pace_external(bool value) override { decode_pace_external_ = value; }
    // Not a number or ≤ 0: off; else clamped to 2..120 minutes.
    void set_recycle_minutes(double minutes) override;
    // How long a looping decoder waits at a loop end for the replay that
    // keeps it (1 s unless set).
    void set_loop_rearm_grace(double seconds) { core_->set_loop_rearm_grace(seconds); }
    // The pause after a first failed decode (1 s unless set); it doubles with
    // each further failure in a row until the file is given up.
    void set_decode_retry_backoff(double seconds) { core_->set_decode_retry_backoff(seconds); }
    bool decode_given_up() const { return core_->decode_given_up(); }

    void warm_meta() override { core_->ensure_meta(true); }
    void warm_first_frame() override { core_->warm_first_frame(); }
    void cancel_warm() override { core_->cancel_warm(); }
    // Terminal release; repeatable.
    void cleanup();
    void end_of_life() override { cleanup(); }

    std::optional<QString> path() const override;
    bool is_running() const override { return running_; }
    bool soft_parked() const override { return core_->soft_parked(); }
    void set_soft_parked(bool value) override { core_->set_soft_parked(value); }
    bool first_frame_warm_adoptable() const override { return true; }
    void set_ffr_pinned(bool value) override;
    void set_ffr_landing_pinned(bool value) override;

    // Fan-out hooks, set only by the decode hub.
    void set_publish_sink(std::shared_ptr<PublishSink> sink) {
        core_->set_publish_sink(std::move(sink));
    }
    void set_feed_source(std::shared_ptr<FeedSource> source) {
        core_->set_feed_source(std::move(source));
    }

    // --- state read by the library, the hub and diagnostics --------------
    bool reader_alive() const { return core_->reader_alive(); }
    std::size_t queued_frames() const { return queue_ ? queue_->size() : 0; }
    // Drains the queue (the library's release of idle frames).
    void drain_queue();
    unsigned long long generation() const { return core_->generation(); }
    // Pid of the current decoder, 0 when none.
    long long decoder_pid() const { return core_->decoder_pid(); }
    int timer_interval() const { return timer_ ? timer_->interval() : 0; }
    bool cleaned() const { return core_->cleaned(); }
    std::size_t retired_count() const { return core_->retired_count(); }
    const std::shared_ptr<WebMCore>& core() const { return core_; }

    // The interval for the current rate, speed and throttle.
    int compute_timer_interval() const;

  private:
    void poll_frame();
    void process_frame(QueueItem item);
    void apply_interval();
    void set_interval_now();
    bool park_if_natural_end();
    bool rearm_loop_reader();
    void hard_stop();
    // Current image and its pixmap, committed together (null clears both).
    void set_display_frame(const QImage& image);
    // Frame 0 of the file from the process's first-frame table while this
    // play's own decoder has delivered nothing yet.
    void show_shared_first_frame();
    // Taken again at every fresh start, so a replaced file gets new names.
    void refresh_frame_key();

    const std::shared_ptr<WebMCore> core_;
    QTimer* timer_ = nullptr;
    std::optional<int> pending_interval_;
    bool running_ = false;
    bool ended_fired_ = false;
    bool natural_end_pending_ = false;
    int frame_index_ = 0;
    int current_frame_index_ = 0;
    QImage current_image_;
    mutable QPixmap current_pixmap_;
    QString frame_key_;  // the file's share key; empty when it cannot be examined
    mutable bool pixmap_valid_ = false;
    std::shared_ptr<FrameQueue> queue_;
    bool decode_pace_external_ = false;
    bool cleanup_done_ = false;
    // Made while the memory diagnostics were on: the clip is in their set
    // of live clips and keeps these figures up to date.
    bool in_live_set_ = false;
    mutable DisplayFrameFigures display_figures_;
};

}  // namespace pet::media
