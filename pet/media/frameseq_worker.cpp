#include "pet/media/frameseq_worker.h"

#include <exception>
#include <utility>

#include "pet/base/logging.h"

namespace pet::media {

FrameseqProvisionWorker::FrameseqProvisionWorker(std::filesystem::path videos_dir,
                                                 std::filesystem::path root, QObject* parent)
    : QThread(parent), videos_dir_(std::move(videos_dir)), root_(std::move(root)) {}

void FrameseqProvisionWorker::cancel() {
    cancel_.store(true);
}

void FrameseqProvisionWorker::run() {
    try {
        ProvisionOptions options;
        options.cancel = [this] { return cancel_.load(); };
        report_ = provision_once(videos_dir_, root_, options);
    } catch (...) {
        log::debug("帧序列供给线程异常结束");
    }
    emit finished_work();
}

}  // namespace pet::media
