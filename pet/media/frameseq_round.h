// One provisioning round per character and process, shared by all its pets.
// The libraries that serve the same videos join the round the first of
// them asked for: it starts after that library's delay, retries while
// another instance holds the conversion lock, and when it ends every
// member adopts what it published (one rescan per frame-sequence map, since
// libraries sharing a media record share the map). A member that leaves
// (destroyed, shut down, logged off) does not stop the round for the
// others; the last one out cancels it with the bounded wait.
//
// While the run goes on, what it has published so far is adopted too, at
// most once per pace: a first start converts for a minute or more, and
// every pet that leaves a video for a frame sequence meanwhile gives back
// a decoder child.
//
// Once a round has ended this process makes no other for those videos:
// what it deferred (budget, backoff, disk) waits for the next start. A
// cancelled round is forgotten, so a pet of that character shown later
// starts a new one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "pet/media/frameseq_store.h"
#include "pet/media/frameseq_worker.h"

class QTimer;

namespace pet::media {

class MovieLibrary;

inline constexpr int PROVISION_CANCEL_WAIT_MS = 2000;
// Least time between two adoptions of clips published during a run.
inline constexpr int PROVISION_ADOPT_PACE_MS = 2000;

struct ProvisionSettings {
    int start_delay_ms = PROVISION_DELAY_MS;
    int retry_limit = PROVISION_LOCK_RETRY_LIMIT;
    long long retry_base_ms = PROVISION_LOCK_RETRY_DELAY_MS;
    long long retry_max_ms = PROVISION_LOCK_RETRY_MAX_DELAY_MS;
    // Builds the run's worker; else the product's. The round passes no
    // parent: the worker outlives any one library and deletes itself once
    // its thread has ended.
    std::function<FrameseqProvisionWorker*(const std::filesystem::path& videos_dir,
                                           const std::filesystem::path& root, QObject* parent)>
        make_worker;
};

class ProvisionRound : public QObject {
    Q_OBJECT

  public:
    // GUI thread. The round of the library's videos, which the library
    // joins; made (with `settings`) when none is under way. Nothing when
    // this process has had its round for those videos.
    static ProvisionRound* join(MovieLibrary& library, const ProvisionSettings& settings);

    // GUI thread. The library leaves; when it was the last member the round
    // is cancelled, waiting at most `timeout_ms` for its run. False only
    // when that run outlived the wait (it is then orphaned).
    bool leave(MovieLibrary& library, int timeout_ms);

    bool running() const { return !run_.isNull(); }
    int lock_retries() const { return lock_retries_; }
    bool timer_active() const;
    int timer_interval_ms() const;
    std::size_t member_count() const;

  private:
    ProvisionRound(std::filesystem::path key, std::filesystem::path videos_dir,
                   ProvisionSettings settings);

    void start();
    void finish(FrameseqProvisionWorker* worker);
    void adopt_published_soon();
    void rescan_members(const std::vector<MovieLibrary*>& members);
    void retry_after_lock();
    bool cancel(int timeout_ms);
    // Out of the registry; deleted once control is back in the event loop.
    void forget();
    // No other round for these videos in this process.
    void complete();
    std::vector<MovieLibrary*> active_members() const;

    const std::filesystem::path key_;
    const std::filesystem::path videos_dir_;
    const ProvisionSettings settings_;
    std::vector<QPointer<MovieLibrary>> members_;
    int lock_retries_ = 0;
    bool over_ = false;
    QPointer<FrameseqProvisionWorker> run_;
    QTimer* timer_ = nullptr;
    QTimer* adopt_timer_ = nullptr;
};

}  // namespace pet::media
