#include "pet/app/overlay_notice_bubble.h"

#include "pet/app/quiet_state_ports.h"
#include "pet/bubble/alert_queue.h"
#include "pet/bubble/quiet_summary.h"
#include "pet/overlay/overlay_shell.h"

namespace pet::app {

OverlayNoticeBubble::OverlayNoticeBubble()
    : quiet_ticker_([] {
          const QuietStatePorts* ports = process_quiet_ports();
          return !ports || ports->also_on_fullscreen();
      }) {
    QObject::connect(&quiet_ticker_, &QuietTicker::ended, &quiet_ticker_,
                     [this](const QStringList& held_back) { report_quiet_period(held_back); });
}

void OverlayNoticeBubble::attach(overlay::OverlayShell* shell) {
    host_.attach(shell);
    if (shell && shell->watcher()) {
        QObject::connect(shell->watcher(), &overlay::FullscreenCursorWatcher::fullscreen_changed,
                         &quiet_ticker_, [](bool fullscreen) { note_fullscreen(fullscreen); });
    }
}

void OverlayNoticeBubble::report_quiet_period(const QStringList& held_back) {
    if (held_back.isEmpty() || bubble::report_quiet_summary(host_, held_back)) {
        shared_quiet_state().ack_report();
    }
}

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
