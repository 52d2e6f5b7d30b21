// Giving back what decoding threads leave free.
//
// Frames are made on decoding threads (video readers, conversion lanes) and
// freed elsewhere or in no particular order, so the memory they leave free
// stays in those threads' heaps: with ten pets on video, over 50 MB. Work
// that ends on such a thread gives it back, at most every few seconds. A
// pet playing frame sequences runs none of that work and never pays.
#pragma once

namespace pet::media {

// The least time between two returns.
inline constexpr double FREED_FRAME_MEMORY_INTERVAL_S = 2.0;

// Any thread; process-wide, so callers need not pace themselves.
void return_freed_frame_memory();

}  // namespace pet::media
