#include "pet/bubble/quiet_summary.h"

#include "pet/base/text_chars.h"
#include "pet/bubble/alert_queue.h"

namespace pet::bubble {

QString quiet_summary_text(const QStringList& items) {
    QStringList kept;
    for (const QString& item : items) {
        if (!item.trimmed().isEmpty()) {
            kept.append(item);
        }
    }
    if (kept.isEmpty()) {
        return {};
    }
    QString latest = kept.back();
    if (text::char_count(latest) > QUIET_SUMMARY_LATEST_CHARS) {
        latest = text::left_chars(latest, QUIET_SUMMARY_LATEST_CHARS) + QStringLiteral("…");
    }
    if (kept.size() == 1) {
        return QStringLiteral("免打扰期间有 1 条提醒：") + latest;
    }
    return QStringLiteral("免打扰期间有 %1 条提醒，最近一条：").arg(kept.size()) + latest;
}

bool report_quiet_summary(PetHost& host, const QStringList& items) {
    const QString text = quiet_summary_text(items);
    if (text.isEmpty()) {
        return false;
    }
    AlertRequest request;
    request.text = text;
    request.duration_ms = QUIET_SUMMARY_MS;
    request.sticky = false;
    request.alert_type = QStringLiteral("lifecycle");
    const AlertOutcome outcome = host.show_alert_entry(request);
    return outcome == AlertOutcome::Shown || outcome == AlertOutcome::Queued ||
           outcome == AlertOutcome::Redirected;
}

bool deliver_quiet_summary(PetHost& host) {
    QuietStatePort* quiet = host.quiet_state();
    if (quiet == nullptr) {
        return false;
    }
    const std::optional<QStringList> items = quiet->take_report();
    if (!items) {
        return false;
    }
    // A period with nothing held back closes without a bubble.
    if (quiet_summary_text(*items).isEmpty() || report_quiet_summary(host, *items)) {
        quiet->ack_report();
        return true;
    }
    return false;
}

}  // namespace pet::bubble
