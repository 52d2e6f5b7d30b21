// One FFmpeg decode of a clip's file, from the start of its child to the
// child's confirmed end: the same for a reader's play and for a first-frame
// decode.
//
// The child starts through the spawn funnel (which counts it) and is handed
// to its owner's record at once, so that a stop on another thread can end it
// while this thread is still blocked reading its header. The session ends it
// itself under the owner's end lock (others only try that lock, briefly), so
// two threads never wait on one child's end; a child whose end cannot be
// confirmed goes to the owner's sweep.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "pet/media/ffmpeg_decoder.h"
#include "pet/platform/spawned_process.h"

namespace pet::media {

using ProcessPtr = std::shared_ptr<platform::SpawnedProcess>;

// The owner's end lock: its session holds it while ending the child, other
// threads only try it for a bounded time. A mutex and a condition variable
// rather than std::timed_mutex, whose timed try the thread sanitizer of
// GCC 12 does not see, so that it reports races on all the lock guards.
class DecoderEndLock {
  public:
    void lock();
    void unlock();
    bool try_lock_for(double seconds);

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

// Where the owner keeps its running decoders.
struct DecoderRecord {
    // Under the owner's lock: records the child and returns true, or false
    // when the decode is no longer wanted (the session then ends the child
    // at once).
    std::function<bool(const ProcessPtr&)> adopt;
    // Drops the child from the record once it has ended (may be empty).
    std::function<void(const ProcessPtr&)> release;
    // Takes a child whose end could not be confirmed, for the sweep.
    std::function<void(ProcessPtr)> keep_unconfirmed;
};

class DecoderSession {
  public:
    using StopFn = FfmpegDecoder::StopFn;

    // Starts the child (throws platform::SpawnError when it cannot) and
    // hands it to `record.adopt`. `stopped` is asked at least every 20 ms
    // while reading. `end_lock` is the owner's, held while ending a child.
    DecoderSession(const std::filesystem::path& ffmpeg, const std::filesystem::path& video,
                   const std::vector<std::string>& input_options, StopFn stopped,
                   DecoderRecord record, DecoderEndLock& end_lock);
    // Ends the child.
    ~DecoderSession();
    DecoderSession(const DecoderSession&) = delete;
    DecoderSession& operator=(const DecoderSession&) = delete;

    // False when the owner refused the child: it has been ended already and
    // nothing is read.
    bool adopted() const { return adopted_; }
    const ProcessPtr& process() const { return decoder_.process(); }

    StreamHeader read_header();
    // The next whole frame; nothing at the end of the stream or once stopped.
    std::optional<QByteArray> next_frame();

    // After the frames ran out without a stop: why the decode failed (a
    // non-zero exit, or not one frame out of `frames_read`), or nothing
    // when it simply ended.
    std::optional<std::string> failure(long long frames_read);

    // Ends the child for certain, closes its pipes and drops it from the
    // owner's record. Repeatable.
    void end();

  private:
    FfmpegDecoder decoder_;
    const StopFn stopped_;
    const DecoderRecord record_;
    DecoderEndLock& end_lock_;
    bool adopted_ = false;
    bool ended_ = false;
};

// From another thread than the session's: ends `process` unless its session
// is ending it already (the end lock stays busy for 0.2 s). With `confirm`,
// waits for the end (about a second at most) and says whether it is
// confirmed; without, only asks the child to terminate and says whether it
// could. Never throws.
bool end_decoder_elsewhere(const ProcessPtr& process, DecoderEndLock& end_lock, bool confirm);

}  // namespace pet::media
