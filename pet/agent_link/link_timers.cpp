#include "pet/agent_link/link_timers.h"

#include <QTimer>

namespace pet::agent_link {

QtLinkTimers::~QtLinkTimers() {
    stop_all();
}

LinkTimers::Id QtLinkTimers::start(int ms, std::function<void()> fire) {
    const Id id = ++next_;
    auto* timer = new QTimer(owner_);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, fire = std::move(fire)] {
        stop(id);
        fire();
    });
    timers_[id] = timer;
    timer->start(ms);
    return id;
}

void QtLinkTimers::stop(Id id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) {
        return;
    }
    it->second->stop();
    // The timer may be the sender of the running slot.
    it->second->deleteLater();
    timers_.erase(it);
}

void QtLinkTimers::stop_all() {
    while (!timers_.empty()) {
        stop(timers_.begin()->first);
    }
}

}  // namespace pet::agent_link
