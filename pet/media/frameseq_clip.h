// The player of one frame-sequence directory (numbered lossless WebP files
// and a meta.json), in place of a WebM clip: no decoder child. Frames are
// decoded one at a time on one of the shared prefetch threads
// (frameseq_prefetch.h) and left with the worker's slot; the frame timer
// (frame_timer.h) on the GUI thread takes them at its next tick and applies
// only frames that have already arrived, so a decode wakes nobody.
// One play shows frames 0 to n - 1, then `finished`.
//
// A frame that is late for 500 ms is asked for again (and its thread and
// worker replaced when the thread died); the third such stall decodes it
// on the GUI thread. A frame that cannot be decoded at all is skipped: the
// previous image stays on show, the play goes on, and the clip reports the
// bad generation once.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QImage>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include "pet/media/clip.h"
#include "pet/media/decoded_frames.h"
#include "pet/media/frame_timer.h"

namespace pet::media {

inline constexpr double PREFETCH_STALL_MS = 500.0;
// The third consecutive stall decodes the frame on the GUI thread.
inline constexpr int PREFETCH_STALL_LIMIT = 3;
// Undecodable frames are logged at most once in this span per clip.
inline constexpr qint64 SKIP_LOG_INTERVAL_MS = 10000;

// The timer interval in ms for a frame rate and a speed (at least 0.1):
// 1000 / fps / speed, halves to even, at least 1.
int frameseq_interval_ms(double fps, double speed);

// Registry entries of clips not yet released (diagnostics and tests).
std::size_t live_frameseq_clip_count();

class FramePaths;
class WorkerSlot;
struct FrameSeqClipRecord;

class FrameSeqClip : public Clip {
    Q_OBJECT

  public:
    static constexpr double DEFAULT_FPS = 24.0;

    explicit FrameSeqClip(const std::filesystem::path& directory, QObject* parent = nullptr);
    ~FrameSeqClip() override;

    const std::filesystem::path& directory() const { return directory_; }
    double fps() const { return fps_; }

    bool start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    bool jumpToFrame(int index) override;
    int frameCount() const override;
    double duration() const override;
    int currentFrameNumber() const override { return current_frame_; }
    double currentTimeSeconds() const;
    // A frame shown without decoding (its finished form was kept elsewhere)
    // is decoded here, on first ask; the whole frame is made of its visible
    // part only then too.
    QImage currentImage() const override;
    bool has_display_frame() const override { return showing_image_.load(); }
    QPixmap currentPixmap() const override;
    void clear_display_frame() override;
    void set_playback_speed(double speed) override;
    // Callable from a warming thread.
    void warm_first_frame() override;
    bool is_running() const override { return running_; }
    bool first_frame_warm_trivial() const override { return true; }
    bool frames_repeat() const override { return true; }
    // The frame's file path: a generation's files are never rewritten.
    QString current_frame_identity() const override;
    // Frames decoded from now on come at this size when it is smaller than
    // the sequence's own. Any thread (a warming thread reads it).
    void set_decode_size(QSize size) override;
    QSize decode_size() const;

    // Idempotent; the library's end of life calls it.
    void close();
    void end_of_life() override { close(); }
    bool closed() const { return closed_; }

    // GUI thread. Releases the registry entries of clips that are drained
    // or gone (retiring their workers first) and of workers that are gone;
    // returns how many entries were released.
    static int reap_retired_objects();

    // The timer interval for the current rate and speed.
    int timer_interval() const { return timer_->interval(); }

  signals:
    // Once per clip, when a frame could not be decoded even on the
    // synchronous retry: the generation on disk is bad.
    void generation_bad(const QString& directory);

  private:
    void advance();
    void take_pending(int index);
    void request(int index);
    // How many frames after `index` its worker decodes in the same wake.
    int frames_to_read_ahead(int index) const;
    // Puts a frame decoded before (by this clip or another) among the
    // pending ones, or one with a null image for a frame whose finished
    // form the shower keeps; true when the frame is pending now.
    bool take_kept(int index);
    // True when the awaited frame was among the frames handed over.
    bool take_delivered();
    void on_loaded(int index, QSize size, const VisibleFrame& frame);
    void on_worker_retired(const std::shared_ptr<WorkerSlot>& slot);
    void commit_warm_frame(const VisibleFrame& frame);
    void check_prefetch_watchdog();
    void revive_prefetch_worker();
    void attach_worker();
    void show_frame(int index, VisibleFrame frame);
    void await(int index);
    void clear_awaiting();
    void set_interval_now();
    // The awaited frame could not be decoded by the worker or the watchdog:
    // one more try here, else the frame is skipped.
    void settle_undecodable(int index);
    void skip_frame(int index);
    bool thread_alive() const;

    const std::filesystem::path directory_;
    double fps_ = DEFAULT_FPS;
    std::shared_ptr<FramePaths> paths_;
    FrameTimer* timer_ = nullptr;
    std::optional<int> pending_interval_;

    int current_frame_ = 0;
    // The frame on show as decoded; null while it waits to be decoded on
    // first ask.
    mutable VisibleFrame frame_;
    mutable bool image_deferred_ = false;
    // The whole frame, made of frame_ for the first caller that needs it.
    mutable QImage whole_image_;
    // Width in the high half, height in the low one; 0 for full size.
    std::atomic<quint64> decode_size_{0};
    int image_frame_ = -1;
    mutable QPixmap pixmap_;
    mutable bool pixmap_valid_ = false;
    // Read by a warming thread, which must not touch the image itself.
    std::atomic<bool> showing_image_{false};
    std::map<int, VisibleFrame> pending_;

    bool running_ = false;
    bool paused_ = false;
    int wanted_ = -1;
    int awaiting_ = -1;
    QElapsedTimer awaiting_since_;
    int stalls_ = 0;

    std::shared_ptr<WorkerSlot> worker_;
    QPointer<QThread> thread_;
    std::atomic<bool> closed_{false};
    bool drained_ = false;
    // Orders close against a warm delivery posted from another thread.
    std::mutex retire_lock_;
    std::shared_ptr<FrameSeqClipRecord> record_;

    bool error_reported_ = false;
    bool generation_bad_reported_ = false;
    int skipped_frames_ = 0;
    QElapsedTimer skip_log_clock_;
};

}  // namespace pet::media
