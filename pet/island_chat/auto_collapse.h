// When the island's chat bubble closes by itself: a preview nobody touches
// goes after 15 s, a redirected feedback after its own duration, an opening
// for typing never. Plain values over an injectable monotonic clock; the
// bubble runs a timer to the deadline and asks here once it fires.
#pragma once

#include <functional>
#include <optional>

namespace pet::island_chat {

inline constexpr int PREVIEW_COLLAPSE_MS = 15000;

class AutoCollapse {
  public:
    using Clock = std::function<double()>;  // monotonic seconds

    // Without a clock the steady clock serves.
    explicit AutoCollapse(Clock clock = {});

    // A preview restarts the 15 s; an opening for typing stops the count.
    void shown(bool activate);
    // A feedback is a preview whose own duration, when it brings one,
    // replaces the 15 s for this showing only.
    void feedback_shown(int duration_ms);
    void stop();

    bool running() const { return deadline_ms_.has_value(); }
    // Time left, 0 once due; nothing while stopped.
    std::optional<long long> remaining_ms() const;
    // The timer fired. Due: the count is over, and the bubble closes (true)
    // unless it is the active window, where the user has clicked into it.
    // Early (a coarse timer): nothing changes.
    bool fire(bool bubble_active);

  private:
    void start(int ms);
    long long now_ms() const;

    Clock clock_;
    std::optional<long long> deadline_ms_;
};

}  // namespace pet::island_chat
