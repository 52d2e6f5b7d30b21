// The chat window following its pet: the pet's moves arrive with every
// tick, the window moves at most once per interval, to where the pet is
// when the interval ends.
#pragma once

#include <functional>
#include <memory>

namespace pet::chat_windows {

inline constexpr int CHAT_FOLLOW_INTERVAL_MS = 40;

class ChatFollowThrottle {
  public:
    // Runs `fire` once after `delay_ms`; the default uses a Qt single-shot
    // timer on the calling thread's event loop.
    using Schedule = std::function<void(int delay_ms, std::function<void()> fire)>;

    // `active`: the window follows and is visible; `place`: puts the window
    // beside the pet where it is now.
    ChatFollowThrottle(std::function<bool()> active, std::function<void()> place,
                       Schedule schedule = {}, int interval_ms = CHAT_FOLLOW_INTERVAL_MS);
    ~ChatFollowThrottle();
    ChatFollowThrottle(const ChatFollowThrottle&) = delete;
    ChatFollowThrottle& operator=(const ChatFollowThrottle&) = delete;

    // The pet moved: starts the interval unless one runs; moves inside a
    // running interval add nothing.
    void pet_moved();
    bool pending() const { return pending_; }

  private:
    void fired();

    std::function<bool()> active_;
    std::function<void()> place_;
    Schedule schedule_;
    int interval_ms_;
    bool pending_ = false;
    // Shared with the scheduled call, so that an interval that ends after
    // the throttle is gone does nothing.
    std::shared_ptr<ChatFollowThrottle*> self_;
};

}  // namespace pet::chat_windows
