// Capturing one thread's call stack from another thread, for the GUI stall
// sampler: the sampling thread asks for the innermost frames of the GUI
// thread while it runs on.
//
// Linux: a signal handler on the target thread runs backtrace() into one
// preallocated slot (no allocation inside the handler); the caller then
// resolves the addresses to function names outside the handler. Names come
// from the dynamic symbol table, so functions of an executable are named
// only when it exports its symbols (-rdynamic / ENABLE_EXPORTS). File and
// line are not resolved on this backend.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pet::platform {

struct StackFrame {
    std::string file;      // source file; empty when unknown
    int line = 0;          // 0 when unknown
    std::string function;  // demangled name, or "<module>+0x<offset>"
};

class ThreadStackCapture {
  public:
    virtual ~ThreadStackCapture() = default;

    // Up to `max_frames` frames, innermost first, or nothing when the
    // stack could not be captured this time. Callable from any thread but
    // the target; blocks at most about `timeout_s`.
    virtual std::optional<std::vector<StackFrame>> capture(int max_frames,
                                                           double timeout_s = 0.1) = 0;

    // Whether this backend can capture at all.
    virtual bool supported() const = 0;
};

// A capture of the calling thread.
std::unique_ptr<ThreadStackCapture> capture_for_current_thread();

}  // namespace pet::platform
