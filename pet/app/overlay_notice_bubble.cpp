#include "pet/app/overlay_notice_bubble.h"

#include "pet/app/quiet_state_ports.h"
#include "pet/bubble/alert_queue.h"
#include "pet/overlay/overlay_shell.h"

namespace pet::app {

OverlayNoticeBubble::OverlayNoticeBubble() = default;

void OverlayNoticeBubble::attach(overlay::OverlayShell* shell) {
    shell_ = shell;
    if (shell == nullptr) {
        return;
    }
    shell->alerts().set_quiet_state(&quiet_port_);
    if (shell->watcher()) {
        QObject::connect(shell->watcher(), &overlay::FullscreenCursorWatcher::fullscreen_changed,
                         &context_, [](bool fullscreen) { note_fullscreen(fullscreen); });
    }
}

bool OverlayNoticeBubble::ProcessQuietPort::suppression_active(bool also_on_fullscreen) {
    QuietStatePorts* ports = process_quiet_ports();
    return ports && ports->suppression_active(also_on_fullscreen);
}

void OverlayNoticeBubble::ProcessQuietPort::remember(const QString& text) {
    if (QuietStatePorts* ports = process_quiet_ports()) {
        ports->remember(text);
    }
}

std::optional<QStringList> OverlayNoticeBubble::ProcessQuietPort::take_report() {
    QuietStatePorts* ports = process_quiet_ports();
    return ports ? ports->take_report() : std::nullopt;
}

void OverlayNoticeBubble::ProcessQuietPort::ack_report() {
    if (QuietStatePorts* ports = process_quiet_ports()) {
        ports->ack_report();
    }
}

bool OverlayNoticeBubble::show(const QString& text, int duration_ms, const QString& subtitle,
                               bool subtitle_rich) {
    if (!shell_) {
        return false;
    }
    overlay::AlertCarrier& alerts = shell_->alerts();
    alerts.catch_up();
    bubble::AlertRequest notice;
    notice.text = text;
    notice.duration_ms = duration_ms;
    notice.subtitle = subtitle;
    notice.subtitle_rich = subtitle_rich;
    notice.sticky = false;
    const bubble::AlertOutcome outcome = alerts.show_alert_entry(notice);
    return outcome == bubble::AlertOutcome::Shown || outcome == bubble::AlertOutcome::Queued;
}

void OverlayNoticeBubble::set_bubble_suppressed(bool suppressed) {
    if (shell_) {
        shell_->alerts().set_bubble_suppressed(suppressed);
    }
}

}  // namespace pet::app
