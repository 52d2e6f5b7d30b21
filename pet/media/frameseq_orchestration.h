// A library's part in the background conversion of its character's WebM
// clips into frame sequences: it asks once for the provisioning of its
// videos and joins the round of the process that serves them
// (frameseq_round.h), adopting what that round publishes; when it stops it
// leaves the round, and the last library to leave cancels it with a bounded
// wait.
//
// A run that does not end within the bound is taken away from its round
// and kept in a process-wide orphan set until it has finished: destroying
// a QThread that still runs would abort the process.
#pragma once

#include <cstddef>

#include <QPointer>

#include "pet/media/frameseq_round.h"
#include "pet/media/frameseq_worker.h"

namespace pet::media {

class MovieLibrary;

class FrameseqProvisioning {
  public:
    FrameseqProvisioning(MovieLibrary& library, ProvisionSettings settings);
    ~FrameseqProvisioning();
    FrameseqProvisioning(const FrameseqProvisioning&) = delete;
    FrameseqProvisioning& operator=(const FrameseqProvisioning&) = delete;

    // GUI thread. Only the first call acts.
    void maybe_provision();
    // GUI thread, idempotent: leaves the round. True unless this library
    // was its last member and the run outlived `timeout_ms`.
    bool cancel(int timeout_ms = PROVISION_CANCEL_WAIT_MS);

    bool requested() const { return requested_; }
    // The round this library is in, while it is under way.
    const ProvisionRound* round() const { return round_; }
    bool running() const { return round_ && round_->running(); }
    int lock_retries() const { return round_ ? round_->lock_retries() : 0; }
    bool timer_active() const { return round_ && round_->timer_active(); }
    int timer_interval_ms() const { return round_ ? round_->timer_interval_ms() : -1; }

  private:
    MovieLibrary& library_;
    const ProvisionSettings settings_;
    bool requested_ = false;
    QPointer<ProvisionRound> round_;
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
