// The alert queue state that lives on a pet host. The queue operations keep
// no state of their own: every host carries one of these.
#pragma once

#include <QString>

#include <deque>
#include <optional>
#include <vector>

#include "pet/bubble/alert_record.h"

namespace pet::bubble {

struct AlertQueueState {
    // Ascending priority number, older first within one priority.
    std::deque<AlertRecord> queue;
    std::optional<AlertRecord> current;
    bool sticky_bubble_active = false;
    QString sticky_text;
    QString sticky_subtitle;
    bool sticky_subtitle_rich = false;
    std::vector<BubbleButton> sticky_buttons;
    bool bubble_suppressed = false;
    double last_sticky_restore = 0.0;
    int overflow_count = 0;
    // The remaining time of the current timed alert while a click line
    // covers its bubble: the line's hide then brings the alert back instead
    // of ending it.
    std::optional<int> covered_remaining_ms;
    std::uint64_t next_serial = 1;
};

}  // namespace pet::bubble
