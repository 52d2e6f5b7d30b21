#include "pet/bubble/host_bubble.h"

namespace pet::bubble {

bool SpeechBubbleHandle::show_text(const QString& text, const QRect& anchor, int duration_ms,
                                   BubbleTextOptions options) {
    if (!bubble_) {
        return false;
    }
    bubble_->show_text(text, anchor, duration_ms, std::move(options));
    return true;
}

bool SpeechBubbleHandle::show_image(const QString& path, const QRect& anchor, int duration_ms,
                                    BubbleImageOptions options) {
    return bubble_ && bubble_->show_image(path, anchor, duration_ms, std::move(options));
}

void SpeechBubbleHandle::dismiss() {
    if (bubble_) {
        bubble_->dismiss();
    }
}

void SpeechBubbleHandle::hide() {
    if (bubble_) {
        bubble_->hide();
    }
}

void SpeechBubbleHandle::set_interactive(bool on) {
    if (bubble_) {
        bubble_->set_interactive(on);
    }
}

}  // namespace pet::bubble
