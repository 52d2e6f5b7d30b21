#include "pet/app/overlay_notice_bubble.h"

#include "pet/bubble/alert_queue.h"

namespace pet::app {

bool OverlayNoticeBubble::show(const QString& text, int duration_ms) {
    host_.catch_up();
    bubble::AlertRequest notice;
    notice.text = text;
    notice.duration_ms = duration_ms;
    notice.sticky = false;
    const bubble::AlertOutcome outcome = host_.show_alert_entry(notice);
    return outcome == bubble::AlertOutcome::Shown || outcome == bubble::AlertOutcome::Queued;
}

void OverlayNoticeBubble::set_bubble_suppressed(bool suppressed) {
    bubble::set_bubble_suppressed(host_, suppressed);
}

}  // namespace pet::app
