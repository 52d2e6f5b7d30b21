// One alert as the queue keeps it, what became of an alert handed to the
// queue, and the queue's bounds.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/bubble/pet_speech_bubble.h"

namespace pet::bubble {

inline constexpr int ALERT_QUEUE_LIMIT = 64;  // waiting alerts; the current one does not count
inline constexpr int DEFAULT_ALERT_DURATION_MS = 6000;
inline constexpr double STICKY_RESTORE_DEBOUNCE_S = 0.3;
inline constexpr int HIDDEN_REDIRECT_DURATION_MS = 3200;
inline constexpr int DEFAULT_ALERT_PRIORITY = 3;

// What the caller of show_alert gives.
struct AlertRequest {
    QString text;
    QString subtitle;
    bool subtitle_rich = false;
    int duration_ms = 0;  // 0: DEFAULT_ALERT_DURATION_MS
    std::vector<BubbleButton> buttons;
    bool sticky = true;
    QString id;
    int priority = DEFAULT_ALERT_PRIORITY;
    QString alert_type = QStringLiteral("watchdog");
    // Only sessionId, riskScore, riskReasons, targetCount and targets are
    // copied onto the record.
    json::Json metadata;
};

struct AlertRecord {
    QString id;
    QString text;
    QString subtitle;
    bool subtitle_rich = false;
    std::vector<BubbleButton> buttons;  // empty: none
    int duration_ms = 0;
    bool sticky = true;
    int priority = DEFAULT_ALERT_PRIORITY;
    QString alert_type;
    QString preempted_alert_id;
    json::Json metadata = json::Json::object();

    // Tells records apart when ids are empty or repeated.
    std::uint64_t serial = 0;
    // When a timed record was last put on a bubble (monotonic seconds) and
    // for how long, so that a preemption or a covering line can keep its
    // remaining time.
    std::optional<double> shown_at;
    int shown_ms = 0;
};

// What became of an alert handed to show_alert.
enum class AlertOutcome {
    Shown,       // on the bubble now (or merged into the alert shown)
    Queued,      // waiting, or current but held by a gate
    Redirected,  // accepted by the host's hidden-pet redirect
    Deferred,    // held for the do-not-disturb summary
    Dropped,     // dropped by a gate or refused by a full queue
};

// The display time of a timed record.
inline int alert_display_ms(const AlertRecord& record) {
    return record.duration_ms > 0 ? record.duration_ms : DEFAULT_ALERT_DURATION_MS;
}

}  // namespace pet::bubble
