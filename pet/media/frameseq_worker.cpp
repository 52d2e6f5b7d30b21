#include "pet/media/frameseq_worker.h"

#include <exception>
#include <utility>

#include "pet/base/handoff_marks.h"
#include "pet/base/logging.h"
#include "pet/platform/background_priority.h"
#include "pet/platform/spawned_process.h"

namespace pet::media {

namespace {

// SIGTERM only: the run's own thread reaps the child when its pipes close.
void terminate_quietly(const std::shared_ptr<platform::SpawnedProcess>& child) {
    try {
        child->terminate();
    } catch (...) {
    }
}

}  // namespace

FrameseqProvisionWorker::FrameseqProvisionWorker(std::filesystem::path videos_dir,
                                                 std::filesystem::path root, QObject* parent)
    : QThread(parent), videos_dir_(std::move(videos_dir)), root_(std::move(root)) {}

void FrameseqProvisionWorker::cancel() {
    cancel_.store(true);
    std::vector<std::shared_ptr<platform::SpawnedProcess>> running;
    {
        std::lock_guard<std::mutex> hold(child_mutex_);
        for (const auto& child : children_) {
            if (auto alive = child.lock())
                running.push_back(std::move(alive));
        }
    }
    for (const auto& child : running)
        terminate_quietly(child);
}

// A cancel that came between the child's start and its registration still
// ends it here. The end of a conversion (no child) only tidies the list.
void FrameseqProvisionWorker::track_child(std::shared_ptr<platform::SpawnedProcess> child) {
    bool end_it = false;
    {
        std::lock_guard<std::mutex> hold(child_mutex_);
        std::erase_if(children_, [](const auto& known) { return known.expired(); });
        if (child) {
            children_.push_back(child);
            end_it = cancel_.load();
        }
    }
    if (end_it)
        terminate_quietly(child);
}

ProvisionReport FrameseqProvisionWorker::provision(const ProvisionOptions& options) {
    return provision_once(videos_dir_, root_, options);
}

void FrameseqProvisionWorker::run() {
    // Nobody waits for the run: hashing, planning and the un-blend passes
    // (and the lanes it starts, which inherit the classes) give way to
    // every other thread, and its children run in the same classes.
    platform::run_thread_in_background();
    try {
        ProvisionOptions options;
        options.cancel = [this] { return cancel_.load(); };
        options.on_child = [this](std::shared_ptr<platform::SpawnedProcess> child) {
            track_child(std::move(child));
        };
        options.on_published = [this](const std::filesystem::path&) { emit published_clip(); };
        options.lanes = default_conversion_lanes();
        options.background = true;
        report_ = provision(options);
    } catch (...) {
        log::debug("帧序列供给线程异常结束");
    }
    // The owner reads the report when finished_work arrives, and deletes
    // this object once Qt tells it that the thread ended (QThread::wait or
    // the queued signals): Qt orders both in ways the sanitizer cannot see.
    mark_handed_over(this);
    emit finished_work();
    mark_handed_over(this);
}

}  // namespace pet::media
