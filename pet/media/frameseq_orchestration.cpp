#include "pet/media/frameseq_orchestration.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "pet/base/handoff_marks.h"
#include "pet/base/logging.h"
#include "pet/media/session_gate.h"

namespace pet::media {

namespace {

// Guarded by its own lock, taken by no other path.
struct Orphans {
    std::mutex lock;
    std::vector<QPointer<FrameseqProvisionWorker>> runs;
};

Orphans& orphans() {
    static Orphans* set = new Orphans;  // never destroyed: runs may outlive statics
    return *set;
}

// Once per application object: its end is the last moment at which a run
// can still be waited for before the process exits under it.
void join_orphans_when_the_application_ends() {
    static const QCoreApplication* armed = nullptr;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || app == armed)
        return;
    armed = app;
    qAddPostRoutine([] {
        armed = nullptr;
        const std::size_t left = join_provision_orphans();
        if (left > 0)
            log::warning(
                QStringLiteral("进程退出时仍有 %1 个帧序列供给线程未结束").arg(left).toStdString());
    });
}

bool run_ended(const QPointer<FrameseqProvisionWorker>& run) {
    try {
        return run.isNull() || run->isFinished();
    } catch (...) {
        return false;
    }
}

}  // namespace

FrameseqProvisioning::FrameseqProvisioning(MovieLibrary& library, ProvisionSettings settings)
    : library_(library), settings_(std::move(settings)) {}

FrameseqProvisioning::~FrameseqProvisioning() {
    // The library's end leaves first; this only catches a round left behind.
    if (round_)
        cancel();
}

void FrameseqProvisioning::maybe_provision() {
    if (requested_)
        return;
    if (provision_disabled() || session_ending())
        return;
    requested_ = true;
    round_ = ProvisionRound::join(library_, settings_);
}

bool FrameseqProvisioning::cancel(int timeout_ms) {
    QPointer<ProvisionRound> round = round_;
    round_ = nullptr;
    return !round || round->leave(library_, timeout_ms);
}

void orphan_provision_run(FrameseqProvisionWorker* worker) {
    if (worker == nullptr)
        return;
    try {
        worker->setParent(nullptr);
    } catch (...) {
        log::debug("供给线程脱离库失败");
    }
    // Qt still reads the run while it announces the thread's end, after
    // run() returned; a slot connected now runs after those of the library.
    QObject::connect(worker, &QThread::finished, worker,
                     handed_over([worker] { mark_handed_over(worker); }), Qt::DirectConnection);
    {
        Orphans& set = orphans();
        std::lock_guard guard(set.lock);
        set.runs.emplace_back(worker);
    }
    join_orphans_when_the_application_ends();
    reap_provision_orphans();
}

std::size_t reap_provision_orphans() {
    Orphans& set = orphans();
    std::vector<QPointer<FrameseqProvisionWorker>> snapshot;
    {
        std::lock_guard guard(set.lock);
        snapshot = set.runs;
    }
    std::vector<FrameseqProvisionWorker*> ended;
    for (const auto& run : snapshot)
        if (run_ended(run))
            ended.push_back(run.data());
    std::lock_guard guard(set.lock);
    std::erase_if(set.runs, [&](const QPointer<FrameseqProvisionWorker>& run) {
        return std::find(ended.begin(), ended.end(), run.data()) != ended.end() && run_ended(run);
    });
    return set.runs.size();
}

std::size_t join_provision_orphans(double bound_s) {
    std::vector<QPointer<FrameseqProvisionWorker>> snapshot;
    {
        Orphans& set = orphans();
        std::lock_guard guard(set.lock);
        snapshot = set.runs;
    }
    for (const auto& run : snapshot) {
        if (!run_ended(run))
            run->cancel();
    }
    const QDeadlineTimer deadline(static_cast<qint64>(std::max(0.0, bound_s) * 1000.0 + 0.5));
    std::vector<FrameseqProvisionWorker*> ended;
    for (const auto& run : snapshot) {
        if (run && run->wait(deadline)) {
            mark_taken_over(run.data());
            ended.push_back(run.data());
        }
    }
    const std::size_t left = reap_provision_orphans();
    // Their deferred deletion needs an event loop, which the end of the
    // process no longer runs; the thread has ended, and this is the thread
    // the objects belong to.
    for (FrameseqProvisionWorker* run : ended)
        delete run;
    return left;
}

std::size_t provision_orphan_count() {
    Orphans& set = orphans();
    std::lock_guard guard(set.lock);
    return set.runs.size();
}

}  // namespace pet::media
