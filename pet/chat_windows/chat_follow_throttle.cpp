#include "pet/chat_windows/chat_follow_throttle.h"

#include <utility>

#include <QTimer>

namespace pet::chat_windows {

ChatFollowThrottle::ChatFollowThrottle(std::function<bool()> active, std::function<void()> place,
                                       Schedule schedule, int interval_ms)
    : active_(std::move(active)),
      place_(std::move(place)),
      schedule_(std::move(schedule)),
      interval_ms_(interval_ms),
      self_(std::make_shared<ChatFollowThrottle*>(this)) {
    if (!schedule_) {
        schedule_ = [](int delay_ms, std::function<void()> fire) {
            QTimer::singleShot(delay_ms, std::move(fire));
        };
    }
}

ChatFollowThrottle::~ChatFollowThrottle() {
    *self_ = nullptr;
}

void ChatFollowThrottle::pet_moved() {
    if (pending_ || !active_()) {
        return;
    }
    pending_ = true;
    std::weak_ptr<ChatFollowThrottle*> self = self_;
    schedule_(interval_ms_, [self] {
        if (const auto alive = self.lock(); alive && *alive) {
            (*alive)->fired();
        }
    });
}

void ChatFollowThrottle::fired() {
    pending_ = false;
    if (active_()) {
        place_();
    }
}

}  // namespace pet::chat_windows
