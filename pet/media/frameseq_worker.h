// The thread that performs one provisioning run for a library and can be
// told to stop while the program quits.
#pragma once

#include <atomic>
#include <filesystem>

#include <QThread>

#include "pet/media/frameseq_run.h"

namespace pet::media {

class FrameseqProvisionWorker : public QThread {
    Q_OBJECT

  public:
    FrameseqProvisionWorker(std::filesystem::path videos_dir, std::filesystem::path root,
                            QObject* parent = nullptr);

    // Idempotent, from any thread. The run stops at its next stop point; a
    // conversion child already running ends within its own time bound.
    void cancel();
    bool cancelled() const { return cancel_.load(); }

    // Read once `finished_work` has arrived.
    const ProvisionReport& report() const { return report_; }

  signals:
    void finished_work();

  protected:
    void run() override;

  private:
    std::filesystem::path videos_dir_;
    std::filesystem::path root_;
    std::atomic<bool> cancel_{false};
    ProvisionReport report_;
};

}  // namespace pet::media
