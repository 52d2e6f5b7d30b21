#include "pet/media/frameseq_clip.h"

namespace pet::media {

class FramePaths {};
class WorkerSlot {};
struct FrameSeqClipRecord {};

FrameSeqClip::FrameSeqClip(const std::filesystem::path& directory, QObject* parent)
    : Clip(parent), directory_(directory), timer_(new QTimer(this)) {
    timer_->setTimerType(Qt::PreciseTimer);
}

FrameSeqClip::~FrameSeqClip() = default;

bool FrameSeqClip::start() {
    return false;
}
void FrameSeqClip::stop() {}
void FrameSeqClip::pause() {}
void FrameSeqClip::resume() {}
bool FrameSeqClip::jumpToFrame(int) {
    return false;
}
int FrameSeqClip::frameCount() const {
    return 1;
}
double FrameSeqClip::duration() const {
    return 0.0;
}
QPixmap FrameSeqClip::currentPixmap() const {
    return {};
}
void FrameSeqClip::clear_display_frame() {}
void FrameSeqClip::set_playback_speed(double speed) {
    Clip::set_playback_speed(speed);
}
void FrameSeqClip::warm_first_frame() {}
void FrameSeqClip::close() {}
int FrameSeqClip::reap_retired_objects() {
    return 0;
}

}  // namespace pet::media
