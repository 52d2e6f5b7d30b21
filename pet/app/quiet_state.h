// Do-not-disturb: one state for the whole process, shared by every pet and
// window, never stored (the wish for quiet ends with the process). It is
// entered by hand for a while, or by a full-screen program in front; the
// texts it holds back are reported once in a summary afterwards. Plain data
// over a replaceable monotonic clock, so it costs nothing while idle.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::app {

using pet::json::Json;

inline constexpr int QUIET_QUEUE_LIMIT = 20;
inline constexpr int QUIET_TEXT_LIMIT = 60;

// "12:34" below an hour, "1:02:03" from an hour on; negative counts as 0.
QString format_remaining(double seconds);

class QuietState {
  public:
    using Clock = std::function<double()>;  // monotonic seconds
    using Listener = std::function<void()>;
    using ListenerId = int;

    explicit QuietState(Clock clock = {}, int queue_limit = QUIET_QUEUE_LIMIT,
                        int text_limit = QUIET_TEXT_LIMIT);

    // Each listener hears every change of quiet, in subscription order.
    ListenerId add_listener(Listener listener);
    void remove_listener(ListenerId id);

    // Starts the manual period afresh (the rest of a running one is
    // dropped); the minutes are normalised to an offered duration. Returns
    // its length in seconds.
    double start(const Json& minutes = Json());
    // A deadline that has passed is cleared here.
    bool manual_active();
    int started_minutes() const;
    double remaining_seconds() const;
    QString remaining_label() const;

    void set_fullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }
    bool suppression_active(bool also_on_fullscreen = true);

    // Nothing while quiet holds (the report is then owed) or when no period
    // was entered; else the held texts, the same until ack_report, so a
    // report that finds no pet to show it is retried, never lost.
    std::optional<QStringList> take_report(bool also_on_fullscreen = true);
    void ack_report();
    bool report_pending() const { return awaiting_ack_; }

    // Whether a manual period was running. Tells no listener: the caller
    // reports what was held back itself.
    bool end_now();

    // Trimmed and cut; the oldest go beyond the queue limit.
    void remember(const QString& text);
    int pending_count() const { return static_cast<int>(queue_.size()); }
    QStringList drain();
    // The first state, listeners kept.
    void reset();

  private:
    double now() const;
    void tell_listeners();

    Clock clock_;
    int queue_limit_;
    int text_limit_;
    std::optional<double> until_;
    int minutes_ = 0;
    bool fullscreen_ = false;
    QStringList queue_;
    bool entered_ = false;
    bool awaiting_ack_ = false;
    std::vector<std::pair<ListenerId, Listener>> listeners_;
    ListenerId next_listener_ = 1;
};

// The process's one state, made on first use (GUI thread only).
QuietState& shared_quiet_state();
// The full-screen watchers' result for the shared state.
void note_fullscreen(bool hit);

}  // namespace pet::app
