// The media caches as the memory diagnostics see them: the live WebM clips
// with the size of what they show, the decoder readers' queues and the
// first-frame registry. The diagnostics read these figures on their own
// thread, so everything here is read under its owner's lock or from
// atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/base/mem_debug.h"

namespace pet::media {

// What the diagnostics read of one clip's current frame; the clip updates
// it on the GUI thread whenever its current image and pixmap change.
struct DisplayFrameFigures {
    std::atomic<std::int64_t> image_bytes{0};   // 0 when there is no current image
    std::atomic<std::int64_t> pixmap_bytes{0};  // 0 when there is no current pixmap
};

// Every WebM clip made while the diagnostics are on. A clip enters in its
// constructor and leaves in its destructor, under the set's lock, so the
// diagnostics thread never reads a destroyed clip.
class LiveWebMClips {
  public:
    static LiveWebMClips& instance();

    void enter(const DisplayFrameFigures* clip);
    void leave(const DisplayFrameFigures* clip);

    struct Totals {
        std::int64_t clips = 0;
        std::int64_t img_clips = 0;
        std::int64_t img_bytes = 0;
        std::int64_t pm_clips = 0;
        std::int64_t pm_bytes = 0;
    };
    Totals totals() const;

  private:
    mutable std::mutex lock_;
    std::set<const DisplayFrameFigures*> clips_;
};

// "label:Nf/KK" per reader (queued frames, queued KiB rounded down), joined
// by ","; "-" when there is none.
std::string reader_queue_text(const std::vector<mem_debug::ReaderLoad>& readers);

// The entries the media caches add to the diagnostics line.
json::Json media_memory_figures();

// Registers media_memory_figures with the diagnostics; only the first call
// of the process does anything.
void register_media_memory_collector_once();

}  // namespace pet::media
