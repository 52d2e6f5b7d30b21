// The bounded queue between a WebM clip's reader thread and its timer on
// the GUI thread. An item is a decoded frame with its source index, or the
// end marker of a play (or of one loop of a looping decoder). A play that
// failed ends with a marker that carries the failure, so that the clip
// reports it right before the end, whatever else is queued.
//
// The memory diagnostics read its load through FrameQueueProbe, under the
// queue's own lock, from their own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "pet/base/mem_debug.h"

namespace pet::media {

struct QueueItem {
    bool end = false;  // the end marker; no frame
    QByteArray bytes;  // RGBA frame, shared without copying
    int index = 0;     // source frame index
    QString error;     // on an end marker: why the play failed, empty when it did not
    static QueueItem end_marker(QString error = {}) {
        return QueueItem{true, {}, 0, std::move(error)};
    }
};

class FrameQueue : public mem_debug::FrameQueueProbe {
  public:
    explicit FrameQueue(std::size_t capacity) : capacity_(capacity) {}

    // Waits at most `seconds` for room; false when the queue stayed full.
    bool put(QueueItem item, double seconds) {
        std::unique_lock guard(lock_);
        if (!room_.wait_for(guard, std::chrono::duration<double>(seconds),
                            [this] { return items_.size() < capacity_; })) {
            return false;
        }
        items_.push_back(std::move(item));
        return true;
    }
    // Without waiting; nothing when empty.
    std::optional<QueueItem> try_get() {
        std::optional<QueueItem> item;
        {
            std::lock_guard guard(lock_);
            if (items_.empty()) {
                return std::nullopt;
            }
            item = std::move(items_.front());
            items_.pop_front();
        }
        room_.notify_one();
        return item;
    }
    std::vector<QueueItem> drain() {
        std::vector<QueueItem> out;
        {
            std::lock_guard guard(lock_);
            out.assign(std::make_move_iterator(items_.begin()),
                       std::make_move_iterator(items_.end()));
            items_.clear();
        }
        room_.notify_all();
        return out;
    }
    // Puts back without waiting; false when full.
    bool try_put(QueueItem item) { return put(std::move(item), 0.0); }
    std::size_t size() const {
        std::lock_guard guard(lock_);
        return items_.size();
    }
    std::size_t capacity() const { return capacity_; }
    // Queued frames and their bytes; end markers do not count.
    Load load() const override {
        Load out;
        std::lock_guard guard(lock_);
        for (const QueueItem& item : items_) {
            if (!item.end) {
                ++out.frames;
                out.bytes += item.bytes.size();
            }
        }
        return out;
    }

  private:
    const std::size_t capacity_;
    mutable std::mutex lock_;
    std::condition_variable room_;
    std::deque<QueueItem> items_;
};

}  // namespace pet::media
