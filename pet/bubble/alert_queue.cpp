#include "pet/bubble/alert_queue.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "pet/base/logging.h"
#include "pet/bubble/bubble_gates.h"

namespace pet::bubble {

namespace {

constexpr std::array<const char*, 5> METADATA_KEYS = {"sessionId", "riskScore", "riskReasons",
                                                      "targetCount", "targets"};

bool survives(const AlertRecord& record) {
    return alert_survives_suppression(record.alert_type, record.sticky, !record.buttons.empty(),
                                      record.priority);
}

void clear_sticky(AlertQueueState& state) {
    state.sticky_bubble_active = false;
    state.sticky_text.clear();
    state.sticky_subtitle.clear();
    state.sticky_subtitle_rich = false;
    state.sticky_buttons.clear();
}

void clear_current(AlertQueueState& state) {
    state.current.reset();
    state.covered_remaining_ms.reset();
}

void dismiss(HostBubble* bubble) {
    if (bubble != nullptr) {
        bubble->dismiss();
    }
}

// What is left of a timed record's display time; its full time when it has
// not been on a bubble yet.
int remaining_ms(PetHost& host, const AlertRecord& record) {
    if (!record.shown_at) {
        return alert_display_ms(record);
    }
    const double elapsed_ms = (host.monotonic_seconds() - *record.shown_at) * 1000.0;
    return int(std::max(0.0, std::ceil(record.shown_ms - std::max(0.0, elapsed_ms))));
}

QRect anchor_for(PetHost& host, HostBubble& bubble) {
    return host.bubble_anchor_rect_for(bubble).value_or(host.bubble_anchor_rect());
}

bool show_sticky(PetHost& host, HostBubble& bubble, const QString& text, const QString& subtitle,
                 bool subtitle_rich, const std::vector<BubbleButton>& buttons) {
    BubbleTextOptions options;
    options.pet_scale = host.scale();
    options.subtitle = subtitle;
    options.subtitle_rich = subtitle_rich;
    options.sticky = true;
    options.buttons = buttons;
    return bubble.show_text(text, anchor_for(host, bubble), 0, std::move(options));
}

// Puts a record on a bubble; a timed one for `duration_ms`, or its full
// display time.
bool present(PetHost& host, AlertRecord& record, HostBubble* bubble,
             std::optional<int> duration_ms = std::nullopt) {
    if (bubble == nullptr) {
        return false;
    }
    AlertQueueState& state = host.alert_state();
    if (record.sticky) {
        state.sticky_bubble_active = true;
        state.sticky_text = record.text;
        state.sticky_subtitle = record.subtitle;
        state.sticky_subtitle_rich = record.subtitle_rich;
        state.sticky_buttons = record.buttons;
        if (!show_sticky(host, *bubble, record.text, record.subtitle, record.subtitle_rich,
                         record.buttons)) {
            clear_sticky(state);
            return false;
        }
        return true;
    }
    const int shown_ms = duration_ms.value_or(alert_display_ms(record));
    BubbleTextOptions options;
    options.pet_scale = host.scale();
    options.subtitle = record.subtitle;
    options.subtitle_rich = record.subtitle_rich;
    if (!bubble->show_text(record.text, anchor_for(host, *bubble), shown_ms, std::move(options))) {
        return false;
    }
    record.shown_ms = shown_ms;
    record.shown_at = host.monotonic_seconds();
    return true;
}

AlertRecord build_record(AlertQueueState& state, const AlertRequest& request) {
    AlertRecord record;
    record.id = request.id;
    record.text = request.text;
    record.subtitle = request.subtitle;
    record.subtitle_rich = request.subtitle_rich;
    record.buttons = request.buttons;
    record.duration_ms = request.duration_ms;
    record.sticky = request.sticky;
    record.priority = request.priority;
    record.alert_type =
        request.alert_type.isEmpty() ? QStringLiteral("watchdog") : request.alert_type;
    if (request.metadata.is_object()) {
        for (const char* key : METADATA_KEYS) {
            if (request.metadata.contains(key)) {
                record.metadata[key] = request.metadata[key];
            }
        }
    }
    record.serial = state.next_serial++;
    return record;
}

std::string describe(const AlertRecord& record) {
    return QStringLiteral("alertType=%1 priority=%2 alertId=%3")
        .arg(record.alert_type)
        .arg(record.priority)
        .arg(record.id)
        .toStdString();
}

// Stable within one priority: after every record of the same or a smaller
// priority number.
void insert_sorted(std::deque<AlertRecord>& queue, AlertRecord record) {
    const auto at = std::upper_bound(
        queue.begin(), queue.end(), record.priority,
        [](int priority, const AlertRecord& waiting) { return priority < waiting.priority; });
    queue.insert(at, std::move(record));
}

// First among its priority: a record put back after a preemption.
void insert_first_of_priority(std::deque<AlertRecord>& queue, AlertRecord record) {
    const auto at = std::lower_bound(
        queue.begin(), queue.end(), record.priority,
        [](const AlertRecord& waiting, int priority) { return waiting.priority < priority; });
    queue.insert(at, std::move(record));
}

std::deque<AlertRecord>::iterator least_urgent(std::deque<AlertRecord>& queue) {
    // The first of the largest priority number: max_element keeps the first.
    return std::max_element(
        queue.begin(), queue.end(),
        [](const AlertRecord& a, const AlertRecord& b) { return a.priority < b.priority; });
}

void warn_overflow(AlertQueueState& state, const char* action, const AlertRecord& record,
                   const QString& dropped_id) {
    ++state.overflow_count;
    log::warning(QStringLiteral("提醒队列已满(%1)：%2 priority=%3 alertType=%4 alertId=%5 "
                                "droppedId=%6 overflowCount=%7")
                     .arg(ALERT_QUEUE_LIMIT)
                     .arg(QString::fromLatin1(action))
                     .arg(record.priority)
                     .arg(record.alert_type, record.id, dropped_id)
                     .arg(state.overflow_count)
                     .toStdString());
}

void enforce_bound(AlertQueueState& state, const AlertRecord& put_back) {
    while (int(state.queue.size()) > ALERT_QUEUE_LIMIT) {
        const auto victim = least_urgent(state.queue);
        const QString dropped = victim->id;
        state.queue.erase(victim);
        warn_overflow(state, "evict", put_back, dropped);
    }
}

// A full queue takes a record by evicting its least urgent, oldest one;
// false when the record is less urgent than everything waiting.
bool admit(AlertQueueState& state, const AlertRecord& record) {
    if (int(state.queue.size()) < ALERT_QUEUE_LIMIT) {
        return true;
    }
    const auto victim = least_urgent(state.queue);
    if (record.priority > victim->priority) {
        warn_overflow(state, "reject", record, QString());
        return false;
    }
    const QString dropped = victim->id;
    state.queue.erase(victim);
    warn_overflow(state, "evict", record, dropped);
    return true;
}

void preempt(PetHost& host, AlertRecord& incoming) {
    AlertQueueState& state = host.alert_state();
    AlertRecord old = std::move(*state.current);
    const int left_ms = old.sticky ? 0 : remaining_ms(host, old);
    clear_current(state);
    state.sticky_bubble_active = false;
    dismiss(alert_bubble(host));
    incoming.preempted_alert_id = old.id;
    log::info(QStringLiteral("alert preempted alertType=%1 priority=%2 alertId=%3 by=%4")
                  .arg(old.alert_type)
                  .arg(old.priority)
                  .arg(old.id, incoming.id)
                  .toStdString());
    if (old.priority < 2) {
        return;
    }
    if (!old.sticky) {
        // A timed alert waits again for what was left of its time.
        if (left_ms <= 0) {
            return;
        }
        old.duration_ms = left_ms;
        old.shown_at.reset();
    }
    const AlertRecord put_back = old;
    insert_first_of_priority(state.queue, std::move(old));
    enforce_bound(state, put_back);
}

bool same_serial(const std::optional<AlertRecord>& current, std::uint64_t serial) {
    return current && current->serial == serial;
}

}  // namespace

HostBubble* alert_bubble(PetHost& host) {
    HostBubble* carrying = host.carrying_bubble();
    return carrying != nullptr ? carrying : host.speech_bubble();
}

AlertOutcome show_alert(PetHost& host, const AlertRequest& request) {
    AlertQueueState& state = host.alert_state();
    const bool has_buttons = !request.buttons.empty();
    const bool survivor = alert_survives_suppression(request.alert_type, request.sticky,
                                                     has_buttons, request.priority);
    if (quiet_blocked(host) && !survivor) {
        defer_quiet(host, request.text);
        return AlertOutcome::Deferred;
    }
    if (!host.is_visible()) {
        if (!has_buttons && !bubble_blocked(host) &&
            redirect_hidden_bubble(
                host, request.text, subtitle_as_plain_text(request.subtitle, request.subtitle_rich),
                request.duration_ms > 0 ? request.duration_ms : HIDDEN_REDIRECT_DURATION_MS)) {
            return AlertOutcome::Redirected;
        }
        // What the user must answer, or what reports agent state, waits for
        // the pet to be shown again; an ordinary feedback bubble is gone.
        if (!has_buttons && !survivor) {
            return AlertOutcome::Dropped;
        }
    }
    if (bubble_blocked(host) && !survivor && state.bubble_suppressed) {
        return AlertOutcome::Dropped;
    }

    AlertRecord record = build_record(state, request);
    log::info("alert enqueue " + describe(record));

    const auto on_screen = [&host] {
        return host.is_visible() && !bubble_blocked(host) ? AlertOutcome::Shown
                                                          : AlertOutcome::Queued;
    };
    if (!record.id.isEmpty() && state.current && state.current->id == record.id) {
        record.shown_at = state.current->shown_at;
        record.shown_ms = state.current->shown_ms;
        state.current = std::move(record);
        AlertRecord& current = *state.current;
        state.sticky_bubble_active = current.sticky;
        state.sticky_text = current.text;
        state.sticky_subtitle = current.subtitle;
        state.sticky_subtitle_rich = current.subtitle_rich;
        state.sticky_buttons = current.buttons;
        HostBubble* bubble = alert_bubble(host);
        if (current.sticky && bubble != nullptr) {
            show_sticky(host, *bubble, current.text, current.subtitle, current.subtitle_rich,
                        current.buttons);
        }
        return on_screen();
    }
    if (!record.id.isEmpty()) {
        std::erase_if(state.queue,
                      [&record](const AlertRecord& waiting) { return waiting.id == record.id; });
    }
    if (state.current && record.priority < state.current->priority) {
        preempt(host, record);
    }
    if (!admit(state, record)) {
        if (!state.current) {
            host.pump_alerts_entry();
        }
        return AlertOutcome::Dropped;
    }
    const std::uint64_t serial = record.serial;
    insert_sorted(state.queue, std::move(record));
    host.pump_alerts_entry();
    return same_serial(state.current, serial) ? AlertOutcome::Shown : AlertOutcome::Queued;
}

void resolve_alert(PetHost& host, const QString& alert_id) {
    if (alert_id.isEmpty()) {
        return;
    }
    AlertQueueState& state = host.alert_state();
    if (state.current && state.current->id == alert_id) {
        clear_sticky(state);
        clear_current(state);
        dismiss(alert_bubble(host));
        host.pump_alerts_entry();
        return;
    }
    std::erase_if(state.queue,
                  [&alert_id](const AlertRecord& waiting) { return waiting.id == alert_id; });
}

void pump_alerts(PetHost& host) {
    AlertQueueState& state = host.alert_state();
    if (state.current || state.queue.empty()) {
        return;
    }
    if (quiet_blocked(host)) {
        while (!state.queue.empty() && !survives(state.queue.front())) {
            defer_quiet(host, state.queue.front().text);
            state.queue.pop_front();
        }
        if (state.queue.empty()) {
            return;
        }
    }
    if (!host.is_visible() || bubble_blocked(host)) {
        return;
    }
    AlertRecord head = std::move(state.queue.front());
    state.queue.pop_front();
    if (!present(host, head, host.speech_bubble())) {
        state.queue.push_front(std::move(head));
        return;
    }
    state.current = std::move(head);
}

void clear_alerts(PetHost& host) {
    AlertQueueState& state = host.alert_state();
    state.queue.clear();
    clear_current(state);
    clear_sticky(state);
    dismiss(alert_bubble(host));
}

void hide_bubble(PetHost& host) {
    AlertQueueState& state = host.alert_state();
    clear_sticky(state);
    clear_current(state);
    dismiss(alert_bubble(host));
    host.pump_alerts_entry();
}

void on_speech_bubble_hidden(PetHost& host) {
    if (!host.is_visible() || bubble_blocked(host)) {
        return;
    }
    AlertQueueState& state = host.alert_state();
    if (state.current && state.current->sticky) {
        const double now = host.monotonic_seconds();
        if (std::abs(now - state.last_sticky_restore) < STICKY_RESTORE_DEBOUNCE_S) {
            return;
        }
        state.last_sticky_restore = now;
        present(host, *state.current, alert_bubble(host));
        return;
    }
    if (state.current) {
        if (const std::optional<int> left = std::exchange(state.covered_remaining_ms, {});
            left && *left > 0) {
            // A click line covered the alert; it is not over yet.
            present(host, *state.current, alert_bubble(host), *left);
            return;
        }
        clear_current(state);
        host.pump_alerts_entry();
        return;
    }
    if (state.sticky_bubble_active && !state.sticky_text.isEmpty()) {
        if (HostBubble* bubble = alert_bubble(host)) {
            show_sticky(host, *bubble, state.sticky_text, state.sticky_subtitle,
                        state.sticky_subtitle_rich, state.sticky_buttons);
        }
    }
}

void set_bubble_suppressed(PetHost& host, bool suppressed) {
    host.alert_state().bubble_suppressed = suppressed;
    if (suppressed) {
        if (HostBubble* bubble = alert_bubble(host)) {
            bubble->hide();
        }
        return;
    }
    restore_after_suppression(host);
}

void restore_after_suppression(PetHost& host) {
    if (bubble_blocked(host)) {
        return;
    }
    AlertQueueState& state = host.alert_state();
    if (state.current && host.has_resume_alert_copy()) {
        host.resume_alert_copy();
        return;
    }
    if (state.current && survives(*state.current)) {
        state.current->shown_at.reset();
        state.covered_remaining_ms.reset();
        present(host, *state.current, alert_bubble(host));
        return;
    }
    if (state.current) {
        clear_sticky(state);
        clear_current(state);
    }
    host.pump_alerts_entry();
}

void present_after_shown(PetHost& host) {
    if (!host.is_visible() || bubble_blocked(host)) {
        return;
    }
    AlertQueueState& state = host.alert_state();
    if (state.current && !state.current->sticky) {
        const int left = remaining_ms(host, *state.current);
        if (left > 0) {
            present(host, *state.current, alert_bubble(host), left);
            return;
        }
        clear_current(state);
    } else if (state.sticky_bubble_active && !state.sticky_text.isEmpty()) {
        if (HostBubble* bubble = alert_bubble(host)) {
            show_sticky(host, *bubble, state.sticky_text, state.sticky_subtitle,
                        state.sticky_subtitle_rich, state.sticky_buttons);
        }
        return;
    }
    host.pump_alerts_entry();
}

void note_bubble_covered(PetHost& host) {
    AlertQueueState& state = host.alert_state();
    if (state.current && !state.current->sticky && !state.covered_remaining_ms) {
        state.covered_remaining_ms = remaining_ms(host, *state.current);
    }
}

}  // namespace pet::bubble
