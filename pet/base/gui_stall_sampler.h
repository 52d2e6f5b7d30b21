// GUI stall sampler: while the performance counters are on, a background
// thread samples the GUI thread's call stack every 0.05 s into a ring; when
// the legacy window's freeze watchdog reports a freeze, dump_gap logs the
// samples that cover it, showing what the GUI thread was doing.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "pet/platform/thread_stack_capture.h"

class QObject;

namespace pet::gui_stall_sampler {

inline constexpr double SAMPLE_INTERVAL_S = 0.05;
inline constexpr std::size_t RING_CAPACITY = 240;  // the last 12 s
inline constexpr int TOP_FRAMES = 6;
inline constexpr const char* THREAD_NAME = "pet-gui-stall-sampler";

struct Sample {
    double time = 0.0;  // monotonic seconds
    std::string summary;
};

// "file:line:function" per frame (the file without directories; frames
// whose file and line are unknown show the function alone), joined with
// " <- " from the outermost of the innermost TOP_FRAMES to the executing
// function last. `innermost_first` is the order a capture returns.
std::string summarize(const std::vector<platform::StackFrame>& innermost_first);

// The log lines of a freeze of `gap_s` seconds at `now`: the header, then
// each selected sample whose summary differs from the last one logged.
// Empty when no sample qualifies.
std::vector<std::string> gap_report(const std::vector<Sample>& samples, double now, double gap_s);

// The sample ring, shared by the sampling thread (append) and the GUI
// thread (copy for a dump).
class SampleRing {
  public:
    void append(double time, std::string summary);
    std::vector<Sample> copy() const;

  private:
    mutable std::mutex mutex_;
    std::deque<Sample> samples_;
};

// Gives the calling (GUI) thread one sampler, stopped and unregistered when
// `window` is destroyed; a second call for the same thread does nothing.
void attach(QObject* window);

// Logs the samples of the last `gap_s` seconds when the calling thread has
// a sampler; otherwise nothing.
void dump_gap(double gap_s);

// Whether the calling thread has a sampler.
bool attached();

}  // namespace pet::gui_stall_sampler
