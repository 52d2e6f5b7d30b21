#include "pet/media/media_workers.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <QCoreApplication>

#include "pet/base/logging.h"
#include "pet/base/mem_debug.h"
#include "pet/base/perf_stats.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/orphan_clip_registry.h"

namespace pet::media {

void WorkerStop::request() {
    std::shared_ptr<platform::SpawnedProcess> child;
    {
        std::lock_guard guard(lock_);
        requested_ = true;
        child = child_;
    }
    if (child) {
        child->kill();
    }
}

bool WorkerStop::requested() const {
    std::lock_guard guard(lock_);
    return requested_;
}

bool WorkerStop::touch(const std::function<void()>& work) {
    std::lock_guard guard(lock_);
    if (requested_) {
        return false;
    }
    work();
    return true;
}

void WorkerStop::hold_child(std::shared_ptr<platform::SpawnedProcess> child) {
    bool kill_now = false;
    {
        std::lock_guard guard(lock_);
        kill_now = requested_;
        child_ = child;
    }
    if (kill_now && child) {
        child->kill();
    }
}

namespace {

void stop_workers_at_exit() {
    const std::size_t left = MediaWorkers::instance().stop_all(WORKERS_EXIT_JOIN_S);
    if (left > 0) {
        log::warning("进程退出时仍有 " + std::to_string(left) + " 个媒体工作线程未结束");
    }
}

}  // namespace

MediaWorkers& MediaWorkers::instance() {
    static auto* workers = new MediaWorkers();
    return *workers;
}

void MediaWorkers::arm_exit_hooks_locked() {
    if (!atexit_armed_) {
        // std::exit runs a handler before the destructors of the statics
        // built before it was registered: build the ones workers use now.
        log::set_sink(log::set_sink({}));
        (void)mem_debug::live_readers();
        (void)perfstats::snapshot();
        (void)FfmpegLocator::instance();
        (void)OrphanClipRegistry::instance();
        atexit_armed_ = std::atexit(stop_workers_at_exit) == 0;
    }
    // The application object usually goes before the statics do: stopping
    // there also keeps workers away from what main's locals own.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && app != armed_app_) {
        armed_app_ = app;
        qAddPostRoutine([] {
            {
                std::lock_guard guard(instance().lock_);
                instance().armed_app_ = nullptr;
            }
            stop_workers_at_exit();
        });
    }
}

void MediaWorkers::enlist(std::shared_ptr<NamedThread> thread, std::function<void()> stop) {
    std::lock_guard guard(lock_);
    std::erase_if(workers_, [](const Worker& worker) { return !worker.thread->alive(); });
    workers_.push_back(Worker{std::move(thread), std::move(stop)});
    arm_exit_hooks_locked();
}

std::size_t MediaWorkers::stop_all(double bound) {
    std::vector<Worker> workers;
    {
        std::lock_guard guard(lock_);
        workers = workers_;
    }
    for (const Worker& worker : workers) {
        if (worker.stop) {
            try {
                worker.stop();
            } catch (...) {
                // One failed stop must not keep the others running.
            }
        }
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, bound));
    for (const Worker& worker : workers) {
        const double left =
            std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        worker.thread->join_for(std::max(0.0, left));
    }
    std::lock_guard guard(lock_);
    std::erase_if(workers_, [](const Worker& worker) { return !worker.thread->alive(); });
    return workers_.size();
}

std::size_t MediaWorkers::running() const {
    std::lock_guard guard(lock_);
    return static_cast<std::size_t>(
        std::count_if(workers_.begin(), workers_.end(),
                      [](const Worker& worker) { return worker.thread->alive(); }));
}

}  // namespace pet::media
