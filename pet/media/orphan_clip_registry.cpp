#include "pet/media/orphan_clip_registry.h"

#include <algorithm>

#include <QCoreApplication>
#include <QThread>

#include "pet/base/handoff_marks.h"
#include "pet/base/logging.h"
#include "pet/media/webm_core.h"

namespace pet::media {

OrphanClipRegistry& OrphanClipRegistry::instance() {
    static OrphanClipRegistry registry;
    return registry;
}

void OrphanClipRegistry::register_core(std::shared_ptr<WebMCore> core) {
    if (!core) {
        return;
    }
    {
        std::lock_guard guard(lock_);
        const bool known = std::any_of(entries_.begin(), entries_.end(),
                                       [&](const Entry& e) { return e.core == core; });
        if (!known) {
            entries_.push_back(Entry{std::move(core)});
        }
    }
    arm();
}

void OrphanClipRegistry::unregister_core(const WebMCore* core) {
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [&](const Entry& e) { return e.core.get() == core; });
}

bool OrphanClipRegistry::contains(const WebMCore* core) const {
    std::lock_guard guard(lock_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.core.get() == core; });
}

std::size_t OrphanClipRegistry::size() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

void OrphanClipRegistry::arm() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        arm_on_gui();
    } else {
        QMetaObject::invokeMethod(app, handed_over([this] { arm_on_gui(); }), Qt::QueuedConnection);
    }
}

void OrphanClipRegistry::arm_on_gui() {
    if (!timer_) {
        timer_ = new QTimer(QCoreApplication::instance());
        timer_->setSingleShot(true);
        timer_->setInterval(SWEEP_DELAY_MS);
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] { reap(); });
    }
    timer_->start();
}

void OrphanClipRegistry::reap() {
    std::vector<std::shared_ptr<WebMCore>> cores;  // declared first: released last
    {
        std::lock_guard guard(lock_);
        if (reaping_) {
            return;
        }
        reaping_ = true;
        for (const Entry& entry : entries_) {
            cores.push_back(entry.core);
        }
    }
    // Outside the lock: a slow confirmation never blocks a registration.
    for (const auto& core : cores) {
        core->sweep();
    }
    std::vector<Entry> done;  // may hold the last reference: released after the lock
    std::lock_guard guard(lock_);
    const auto finished =
        std::stable_partition(entries_.begin(), entries_.end(), [&](const Entry& e) {
            // Asked again here: a decoder handed over during the sweep keeps it.
            return !(std::find(cores.begin(), cores.end(), e.core) != cores.end() &&
                     e.core->settled());
        });
    done.assign(std::make_move_iterator(finished), std::make_move_iterator(entries_.end()));
    entries_.erase(finished, entries_.end());
    for (Entry& entry : entries_) {
        if (++entry.sweeps >= LEAK_ATTEMPTS && !entry.leak_reported) {
            entry.leak_reported = true;
            log::warning("webm 退役 reader 多次回收仍存活（疑似泄漏，进程已 terminate）: " +
                         entry.core->path_text());
        }
    }
    if (!entries_.empty() && timer_) {
        timer_->start();
    }
    reaping_ = false;
}

}  // namespace pet::media
