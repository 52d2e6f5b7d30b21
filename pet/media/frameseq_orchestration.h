// A library's background conversion of its WebM clips into frame
// sequences: one run a few seconds after the library is built, retried
// while another instance holds the conversion lock, its results adopted by
// a rescan, and cancelled with a bounded wait when the library stops.
//
// A run that does not end within the bound is taken away from the library
// and kept in a process-wide orphan set until it has finished: destroying
// a QThread that still runs would abort the process.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

#include <QPointer>

#include "pet/media/frameseq_store.h"
#include "pet/media/frameseq_worker.h"

class QObject;
class QTimer;

namespace pet::media {

class MovieLibrary;

inline constexpr int PROVISION_CANCEL_WAIT_MS = 2000;

struct ProvisionSettings {
    int start_delay_ms = PROVISION_DELAY_MS;
    int retry_limit = PROVISION_LOCK_RETRY_LIMIT;
    long long retry_base_ms = PROVISION_LOCK_RETRY_DELAY_MS;
    long long retry_max_ms = PROVISION_LOCK_RETRY_MAX_DELAY_MS;
    // Builds the run's worker as a child of `parent`; else the product's.
    std::function<FrameseqProvisionWorker*(const std::filesystem::path& videos_dir,
                                           const std::filesystem::path& root, QObject* parent)>
        make_worker;
};

class FrameseqProvisioning {
  public:
    FrameseqProvisioning(MovieLibrary& library, ProvisionSettings settings);
    ~FrameseqProvisioning();
    FrameseqProvisioning(const FrameseqProvisioning&) = delete;
    FrameseqProvisioning& operator=(const FrameseqProvisioning&) = delete;

    // GUI thread. Only the first call acts.
    void maybe_provision();
    // GUI thread, idempotent: true when no run is left running.
    bool cancel(int timeout_ms = PROVISION_CANCEL_WAIT_MS);

    bool requested() const { return requested_; }
    bool running() const { return !run_.isNull(); }
    int lock_retries() const { return lock_retries_; }
    bool timer_active() const;
    int timer_interval_ms() const;

  private:
    void start();
    void finish(FrameseqProvisionWorker* worker);
    void retry_after_lock();

    MovieLibrary& library_;
    const ProvisionSettings settings_;
    bool requested_ = false;
    int lock_retries_ = 0;
    QPointer<FrameseqProvisionWorker> run_;
    QPointer<QTimer> timer_;
};

// Bound of the wait for orphaned runs at the end of the process.
inline constexpr double PROVISION_ORPHAN_JOIN_S = 2.0;

// Process-wide: runs that outlived their cancel, until they have ended.
// Takes the worker away from its parent; reaps at once. The end of the
// application object waits for the orphans (join_provision_orphans), so
// that none runs on into the process's exit.
void orphan_provision_run(FrameseqProvisionWorker* worker);
// Drops the orphans that have ended; returns how many are left.
std::size_t reap_provision_orphans();
std::size_t provision_orphan_count();
// GUI thread, at quit: asks every orphan to stop again and waits at most
// `bound_s` seconds in all for them to end. Returns how many still run;
// they stay referenced.
std::size_t join_provision_orphans(double bound_s = PROVISION_ORPHAN_JOIN_S);

}  // namespace pet::media
