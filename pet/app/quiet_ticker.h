// Drives the end of a quiet period: a 1 s timer that runs only from the
// start of quiet until its report has been delivered, so the process pays
// nothing for do-not-disturb while it is off.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

#include "pet/app/quiet_state.h"

namespace pet::app {

inline constexpr int QUIET_TICK_INTERVAL_MS = 1000;

class QuietTicker : public QObject {
    Q_OBJECT
  public:
    // `also_on_fullscreen` reads the user's switch (true when absent or
    // failing); `state` defaults to the process's shared one.
    explicit QuietTicker(std::function<bool()> also_on_fullscreen = {}, QuietState* state = nullptr,
                         int interval_ms = QUIET_TICK_INTERVAL_MS, QObject* parent = nullptr);
    ~QuietTicker() override;

    // Takes the report; ends the timer once quiet is over and nothing
    // awaits acknowledgement; emits the texts of a report.
    void poll();
    bool active() const { return timer_.isActive(); }
    // Repeatable.
    void stop();

  signals:
    // The subscriber acknowledges the state's report when it reached the
    // user (at once when empty); until then this comes again every tick.
    void ended(const QStringList& texts);

  private:
    bool switch_on() const;
    void on_state_edge();

    QuietState* state_;
    std::function<bool()> also_on_fullscreen_;
    QTimer timer_;
    std::optional<QuietState::ListenerId> listener_;
};

}  // namespace pet::app
