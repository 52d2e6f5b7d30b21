#include "pet/media/frameseq_round.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <QDeadlineTimer>
#include <QString>
#include <QTimer>

#include "pet/base/handoff_marks.h"
#include "pet/base/logging.h"
#include "pet/media/frameseq_location.h"
#include "pet/media/frameseq_orchestration.h"
#include "pet/media/movie_library.h"

namespace fs = std::filesystem;

namespace pet::media {

namespace {

// GUI thread only, like every round.
struct Rounds {
    std::map<fs::path, ProvisionRound*> under_way;
    std::set<fs::path> ended;
};

Rounds& rounds() {
    static Rounds state;
    return state;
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

ProvisionRound* ProvisionRound::join(MovieLibrary& library, const ProvisionSettings& settings) {
    const fs::path key = shared_media_dir_key(library.asset_dir());
    Rounds& state = rounds();
    if (state.ended.count(key) != 0)
        return nullptr;
    ProvisionRound*& round = state.under_way[key];
    if (round == nullptr) {
        round = new ProvisionRound(key, library.asset_dir(), settings);
        round->timer_->start(settings.start_delay_ms);
    }
    round->members_.emplace_back(&library);
    return round;
}

ProvisionRound::ProvisionRound(fs::path key, fs::path videos_dir, ProvisionSettings settings)
    : key_(std::move(key)), videos_dir_(std::move(videos_dir)), settings_(std::move(settings)) {
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { start(); });
    adopt_timer_ = new QTimer(this);
    adopt_timer_->setSingleShot(true);
    adopt_timer_->setInterval(PROVISION_ADOPT_PACE_MS);
    connect(adopt_timer_, &QTimer::timeout, this, [this] {
        if (!over_ && run_)
            rescan_members(active_members());
    });
}

std::vector<MovieLibrary*> ProvisionRound::active_members() const {
    std::vector<MovieLibrary*> active;
    for (const QPointer<MovieLibrary>& member : members_)
        if (member && !member->warming().shut_down())
            active.push_back(member.data());
    return active;
}

std::size_t ProvisionRound::member_count() const {
    return active_members().size();
}

bool ProvisionRound::leave(MovieLibrary& library, int timeout_ms) {
    if (over_)
        return true;
    std::erase_if(members_, [&](const QPointer<MovieLibrary>& member) {
        return member.isNull() || member.data() == &library;
    });
    // The others still want what the round makes.
    if (!members_.empty())
        return true;
    return cancel(timeout_ms);
}

void ProvisionRound::start() {
    if (over_ || run_ || active_members().empty())
        return;
    FrameseqProvisionWorker* worker = nullptr;
    try {
        const fs::path root = frameseq_root_for(videos_dir_);
        worker = settings_.make_worker ? settings_.make_worker(videos_dir_, root, nullptr)
                                       : new FrameseqProvisionWorker(videos_dir_, root);
    } catch (...) {
        worker = nullptr;
    }
    // Neither failure is retried in this process.
    if (worker == nullptr) {
        log::debug("帧序列供给排期失败");
        complete();
        return;
    }
    QPointer<FrameseqProvisionWorker> guarded(worker);
    connect(worker, &FrameseqProvisionWorker::finished_work, this, [this, guarded] {
        if (guarded) {
            mark_taken_over(guarded.data());
            finish(guarded);
        }
    });
    connect(worker, &FrameseqProvisionWorker::published_clip, this, [this, guarded] {
        if (guarded && guarded == run_)
            adopt_published_soon();
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    run_ = worker;
    worker->start();
    if (!worker->isRunning() && !worker->isFinished()) {
        log::debug("帧序列供给线程启动失败");
        run_ = nullptr;
        worker->deleteLater();
        complete();
    }
}

void ProvisionRound::finish(FrameseqProvisionWorker* worker) {
    // A run cancelled or orphaned meanwhile is no longer the round's.
    if (worker != run_)
        return;
    run_ = nullptr;
    adopt_timer_->stop();
    const ProvisionReport report = worker->report();
    const std::vector<MovieLibrary*> members = active_members();
    if (report.converted != 0 || report.retired != 0)
        rescan_members(members);
    log::info(report_line(report, members.empty() ? 0 : members.front()->frameseq_dir_count()));
    if (report.locked) {
        retry_after_lock();
        return;
    }
    lock_retries_ = 0;
    complete();
}

// The first clip published since the last adoption starts the pace; the
// ones after it ride along.
void ProvisionRound::adopt_published_soon() {
    if (!over_ && !adopt_timer_->isActive())
        adopt_timer_->start();
}

void ProvisionRound::rescan_members(const std::vector<MovieLibrary*>& members) {
    // Libraries of one media record share one map: one rescan serves them
    // all, and each further record gets its own.
    std::set<const FrameseqTable*> rescanned;
    for (MovieLibrary* member : members)
        if (rescanned.insert(member->frameseq_table()).second)
            member->rescan_frameseq();
}

// The character waits for the next program start once the retries are
// spent: another instance is converting it meanwhile.
void ProvisionRound::retry_after_lock() {
    if (lock_retries_ >= settings_.retry_limit) {
        complete();
        return;
    }
    ++lock_retries_;
    timer_->start(static_cast<int>(
        lock_retry_delay_ms(lock_retries_, settings_.retry_base_ms, settings_.retry_max_ms)));
}

void ProvisionRound::forget() {
    over_ = true;
    timer_->stop();
    adopt_timer_->stop();
    Rounds& state = rounds();
    if (const auto found = state.under_way.find(key_);
        found != state.under_way.end() && found->second == this)
        state.under_way.erase(found);
    deleteLater();
}

void ProvisionRound::complete() {
    forget();
    rounds().ended.insert(key_);
    members_.clear();
}

bool ProvisionRound::cancel(int timeout_ms) {
    forget();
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
    if (ended) {
        mark_taken_over(run.data());
        return true;
    }
    if (!wait_failed)
        log::warning(QStringLiteral("帧序列供给线程 %1ms 内未退出（取消未被及时响应）：已摘出库、"
                                    "交孤儿登记处持有到跑完，不再随库销毁")
                         .arg(timeout_ms)
                         .toStdString());
    orphan_provision_run(run);
    return false;
}

bool ProvisionRound::timer_active() const {
    return timer_->isActive();
}

int ProvisionRound::timer_interval_ms() const {
    return timer_->interval();
}

}  // namespace pet::media
