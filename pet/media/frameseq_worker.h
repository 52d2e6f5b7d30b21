// The thread that performs one provisioning run for a library and can be
// told to stop while the program quits.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include <QThread>

#include "pet/media/frameseq_run.h"

namespace pet::media {

class FrameseqProvisionWorker : public QThread {
    Q_OBJECT

  public:
    FrameseqProvisionWorker(std::filesystem::path videos_dir, std::filesystem::path root,
                            QObject* parent = nullptr);

    // Idempotent, from any thread: the run stops at its next stop point and
    // every running conversion child is terminated.
    void cancel();
    bool cancelled() const { return cancel_.load(); }

    // Read once `finished_work` has arrived.
    const ProvisionReport& report() const { return report_; }

  signals:
    // From the run's lanes, for each clip converted while the run goes on.
    void published_clip();
    void finished_work();

  protected:
    void run() override;
    // The run itself, on the worker's thread (tests stand in their own).
    virtual ProvisionReport provision(const ProvisionOptions& options);

  private:
    void track_child(std::shared_ptr<platform::SpawnedProcess> child);

    std::filesystem::path videos_dir_;
    std::filesystem::path root_;
    std::atomic<bool> cancel_{false};
    std::mutex child_mutex_;
    // One per conversion in flight; a child its conversion let go expires.
    std::vector<std::weak_ptr<platform::SpawnedProcess>> children_;
    ProvisionReport report_;
};

}  // namespace pet::media
