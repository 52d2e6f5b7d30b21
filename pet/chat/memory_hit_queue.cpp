#include "pet/chat/memory_hit_queue.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"

namespace pet::chat {

namespace {

// How often a waiting worker re-reads an injected clock.
constexpr double INJECTED_CLOCK_POLL_S = 0.005;

struct QueueRegistry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<HitWriteQueue>> queues;
};

QueueRegistry& registry() {
    static QueueRegistry* queues = new QueueRegistry();  // workers may outlive static teardown
    return *queues;
}

}  // namespace

HitWriteQueue::HitWriteQueue(std::filesystem::path path, ChatMemoryOptions options)
    : path_(std::move(path)), options_(std::move(options)) {}

double HitWriteQueue::monotonic() const {
    return options_.monotonic ? options_.monotonic() : pet::monotonic_seconds();
}

void HitWriteQueue::wait_until(std::unique_lock<std::mutex>& lock, double deadline) {
    const unsigned long long woken_at = wakes_;
    while (wakes_ == woken_at) {
        const double remaining = deadline - monotonic();
        if (remaining <= 0.0) {
            return;
        }
        const double slice =
            options_.monotonic ? std::min(remaining, INJECTED_CLOCK_POLL_S) : remaining;
        changed_.wait_for(lock, std::chrono::duration<double>(slice));
    }
}

void HitWriteQueue::wake(std::unique_lock<std::mutex>&) {
    ++wakes_;
    changed_.notify_all();
}

void HitWriteQueue::start_worker_locked() {
    if (worker_alive_) {
        return;
    }
    worker_alive_ = true;
    worker_ = std::make_unique<NamedThread>("chat-memory-hit-write");
    try {
        worker_->start([self = shared_from_this()] { self->run(); });
    } catch (const std::exception& e) {
        worker_alive_ = false;
        log::warning(std::string("对话记忆命中写盘线程启动失败: ") + e.what());
    }
}

void HitWriteQueue::record(const std::vector<std::string>& ids, const QDateTime& moment) {
    std::unique_lock lock(mutex_);
    for (const std::string& id : ids) {
        pending_[id] = moment;
        std::erase_if(hit_cache_, [&](const auto& item) { return item.first == id; });
        hit_cache_.emplace_front(id, moment);
    }
    while (hit_cache_.size() > HIT_CACHE_SIZE) {
        hit_cache_.pop_back();
    }
    if (!last_sweep_ || monotonic() - *last_sweep_ >= ARCHIVE_SWEEP_SECONDS) {
        sweep_requested_ = moment;
    }
    if (pending_.empty() && !sweep_requested_) {
        return;
    }
    start_worker_locked();
    wake(lock);
}

void HitWriteQueue::request_sweep(const QDateTime& moment) {
    std::unique_lock lock(mutex_);
    sweep_requested_ = moment;
    start_worker_locked();
    wake(lock);
}

bool HitWriteQueue::flush(double timeout_s) {
    std::unique_lock lock(mutex_);
    force_ = true;
    start_worker_locked();
    wake(lock);
    return changed_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, timeout_s)),
                             [this] { return !worker_alive_; });
}

std::optional<QDateTime> HitWriteQueue::cached_hit(const std::string& id) const {
    std::lock_guard lock(mutex_);
    for (const auto& [cached, moment] : hit_cache_) {
        if (cached == id) {
            return moment;
        }
    }
    return std::nullopt;
}

std::optional<HitWriteQueue::Batch> HitWriteQueue::collect(std::unique_lock<std::mutex>& lock) {
    while (true) {
        Batch batch;
        if (force_) {
            force_ = false;
            batch.hits = std::move(pending_);
            pending_.clear();
            batch.sweep = std::exchange(sweep_requested_, std::nullopt);
            if (batch.hits.empty() && !batch.sweep) {
                return std::nullopt;
            }
            return batch;
        }
        const double now = monotonic();
        std::optional<double> earliest;
        for (auto it = pending_.begin(); it != pending_.end();) {
            const auto written = last_write_.find(it->first);
            if (written == last_write_.end() ||
                now - written->second >= HIT_WRITE_DEBOUNCE_SECONDS) {
                batch.hits.insert(*it);
                it = pending_.erase(it);
                continue;
            }
            const double due = written->second + HIT_WRITE_DEBOUNCE_SECONDS;
            earliest = earliest ? std::min(*earliest, due) : due;
            ++it;
        }
        if (!batch.hits.empty() || sweep_requested_) {
            batch.sweep = std::exchange(sweep_requested_, std::nullopt);
            return batch;
        }
        if (pending_.empty()) {
            return std::nullopt;
        }
        wait_until(lock, earliest ? *earliest : now + 1.0);
    }
}

void HitWriteQueue::settle(std::unique_lock<std::mutex>& lock, const Batch& batch,
                           ChatMemory::HitOutcome outcome) {
    const double now = monotonic();
    if (outcome != ChatMemory::HitOutcome::Failed) {
        if (outcome == ChatMemory::HitOutcome::Written) {
            for (const auto& [id, moment] : batch.hits) {
                last_write_[id] = now;
            }
        }
        if (batch.sweep) {
            last_sweep_ = now;
        }
        failures_ = 0;
        changed_.notify_all();
        return;
    }
    ++failures_;
    if (failures_ >= MAX_HIT_WRITE_ATTEMPTS) {
        log::warning("对话记忆命中记录连续 " + std::to_string(failures_) +
                     " 次写盘失败，放弃本批: " + path_.string());
        failures_ = 0;
        changed_.notify_all();
        return;
    }
    for (const auto& [id, moment] : batch.hits) {
        pending_.emplace(id, moment);  // a newer pending hit of the id wins
    }
    if (batch.sweep && (!sweep_requested_ || *sweep_requested_ < *batch.sweep)) {
        sweep_requested_ = batch.sweep;
    }
    changed_.notify_all();
    const double wait =
        std::min(HIT_RETRY_MAX_WAIT_SECONDS, std::pow(2.0, static_cast<double>(failures_ - 1)));
    wait_until(lock, now + wait);
}

void HitWriteQueue::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        std::optional<Batch> batch = collect(lock);
        if (!batch) {
            break;
        }
        lock.unlock();
        ChatMemory::HitOutcome outcome = ChatMemory::HitOutcome::Failed;
        try {
            ChatMemory memory(path_, options_);
            outcome = memory.apply_hit_batch(batch->hits, batch->sweep);
        } catch (const std::exception& e) {
            log::warning(std::string("对话记忆命中写盘异常: ") + e.what());
        }
        lock.lock();
        settle(lock, *batch, outcome);
    }
    worker_alive_ = false;
    changed_.notify_all();
}

std::shared_ptr<HitWriteQueue> hit_queue_for(const std::filesystem::path& path,
                                             const ChatMemoryOptions& options) {
    QueueRegistry& queues = registry();
    std::lock_guard lock(queues.mutex);
    std::shared_ptr<HitWriteQueue>& queue = queues.queues[lock_key(path)];
    if (!queue) {
        queue = std::make_shared<HitWriteQueue>(resolved(path), options);
    }
    return queue;
}

std::shared_ptr<HitWriteQueue> find_hit_queue(const std::filesystem::path& path) {
    QueueRegistry& queues = registry();
    std::lock_guard lock(queues.mutex);
    const auto found = queues.queues.find(lock_key(path));
    return found == queues.queues.end() ? nullptr : found->second;
}

int flush_pending_hits(double timeout_s) {
    std::vector<std::shared_ptr<HitWriteQueue>> snapshot;
    try {
        QueueRegistry& queues = registry();
        std::lock_guard lock(queues.mutex);
        for (const auto& [key, queue] : queues.queues) {
            snapshot.push_back(queue);
        }
    } catch (...) {
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::max(0.0, timeout_s)));
    int clean = 0;
    for (const auto& queue : snapshot) {
        try {
            const double remaining =
                std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            if (remaining <= 0.0) {
                log::warning("对话记忆命中队列退出前预算耗尽: " + queue->path().string());
                continue;
            }
            if (queue->flush(remaining)) {
                ++clean;
            } else {
                log::warning("对话记忆命中队列退出前未写完: " + queue->path().string());
            }
        } catch (const std::exception& e) {
            log::warning("对话记忆命中队列退出前冲刷失败: " + queue->path().string() + "\n" +
                         e.what());
        }
    }
    return clean;
}

}  // namespace pet::chat
