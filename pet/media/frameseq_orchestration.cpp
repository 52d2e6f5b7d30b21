#include "pet/media/frameseq_orchestration.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include "pet/base/logging.h"
#include "pet/media/frameseq_adoption.h"
#include "pet/media/movie_library.h"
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

std::string report_line(const ProvisionReport& report, std::size_t adopted) {
    return QStringLiteral(
               "帧序列首跑供给收尾：新转 %1 / 跳过 %2 / 失败 %3 / 清扫退役 %4 / 预算搁置 %5 / "
               "退避搁置 %6 / 磁盘搁置 %7 / 迁移配额已用 %8%9，帧序列映射 %10 段")
        .arg(report.converted)
        .arg(report.skipped)
        .arg(report.failed)
        .arg(report.retired)
        .arg(report.deferred_budget)
        .arg(report.deferred_backoff)
        .arg(report.deferred_disk)
        .arg(report.migrations)
        .arg(report.idle ? QStringLiteral("（本轮无事可做）") : QString())
        .arg(adopted)
        .toStdString();
}

}  // namespace

FrameseqProvisioning::FrameseqProvisioning(MovieLibrary& library, ProvisionSettings settings)
    : library_(library), settings_(std::move(settings)) {
    timer_ = new QTimer(&library_);
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, &library_, [this] { start(); });
}

FrameseqProvisioning::~FrameseqProvisioning() {
    // The library's end cancels first; this only catches a run left behind.
    if (run_)
        cancel();
}

void FrameseqProvisioning::maybe_provision() {
    if (requested_)
        return;
    if (provision_disabled() || session_ending())
        return;
    requested_ = true;
    timer_->start(settings_.start_delay_ms);
}

void FrameseqProvisioning::start() {
    if (library_.warming().shut_down() || run_)
        return;
    FrameseqProvisionWorker* worker = nullptr;
    try {
        const std::filesystem::path videos = library_.asset_dir();
        const std::filesystem::path root = frameseq_root_for(videos);
        worker = settings_.make_worker ? settings_.make_worker(videos, root, &library_)
                                       : new FrameseqProvisionWorker(videos, root, &library_);
    } catch (...) {
        worker = nullptr;
    }
    if (worker == nullptr) {
        log::debug("帧序列供给排期失败");
        return;
    }
    QPointer<FrameseqProvisionWorker> guarded(worker);
    QObject::connect(worker, &FrameseqProvisionWorker::finished_work, &library_, [this, guarded] {
        if (guarded)
            finish(guarded);
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    run_ = worker;
    worker->start();
    if (!worker->isRunning() && !worker->isFinished()) {
        log::debug("帧序列供给线程启动失败");
        run_ = nullptr;
        worker->deleteLater();
    }
}

void FrameseqProvisioning::finish(FrameseqProvisionWorker* worker) {
    // A run cancelled or orphaned meanwhile is no longer this library's.
    if (worker != run_)
        return;
    run_ = nullptr;
    // A late signal after shutdown must not register directories in use.
    if (library_.warming().shut_down())
        return;
    const ProvisionReport report = worker->report();
    if (report.converted != 0 || report.retired != 0)
        library_.rescan_frameseq();
    log::info(report_line(report, library_.frameseq_dir_count()));
    if (report.locked)
        retry_after_lock();
    else
        lock_retries_ = 0;
}

// The character waits for the next program start once the retries are
// spent: another instance is converting it meanwhile.
void FrameseqProvisioning::retry_after_lock() {
    if (lock_retries_ >= settings_.retry_limit)
        return;
    ++lock_retries_;
    timer_->start(static_cast<int>(
        lock_retry_delay_ms(lock_retries_, settings_.retry_base_ms, settings_.retry_max_ms)));
}

bool FrameseqProvisioning::cancel(int timeout_ms) {
    QPointer<FrameseqProvisionWorker> run = run_;
    run_ = nullptr;
    if (!run)
        return true;
    try {
        run->cancel();
    } catch (...) {
        log::debug("帧序列供给线程取消失败");
    }
    bool ended = false;
    bool wait_failed = false;
    try {
        ended = run->wait(QDeadlineTimer(std::max(0, timeout_ms)));
    } catch (...) {
        wait_failed = true;
        log::debug("帧序列供给线程等待失败");
    }
    if (ended)
        return true;
    if (!wait_failed)
        log::warning(QStringLiteral("帧序列供给线程 %1ms 内未退出（取消未被及时响应）：已摘出库、"
                                    "交孤儿登记处持有到跑完，不再随库销毁")
                         .arg(timeout_ms)
                         .toStdString());
    orphan_provision_run(run);
    return false;
}

bool FrameseqProvisioning::timer_active() const {
    return timer_ && timer_->isActive();
}

int FrameseqProvisioning::timer_interval_ms() const {
    return timer_ ? timer_->interval() : -1;
}

void orphan_provision_run(FrameseqProvisionWorker* worker) {
    if (worker == nullptr)
        return;
    try {
        worker->setParent(nullptr);
    } catch (...) {
        log::debug("供给线程脱离库失败");
    }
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
        if (run && run->wait(deadline))
            ended.push_back(run.data());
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
