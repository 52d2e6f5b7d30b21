// A clip's frame timer. On its own it is a precise Qt timer. While a frame
// pulse runs (the overlay's full-speed tick calls frame_pulse at the start
// of every tick), every frame timer is run by that pulse instead: a timeout
// falls on the first pulse less than half a pulse before it, so the frames
// of every pet and the tick share one wake-up of the GUI thread, and the
// frames that change in one tick are painted together, instead of each
// clip waking the thread on its own and painting alone.
//
// The timeouts keep their own schedule (each one interval after the one
// before, not after the pulse that ran it), so a clip keeps its frame
// rate; a single frame moves by at most half a pulse. When pulses stop
// coming (the tick slowed down, stopped or went away) the timers go back
// to their own Qt timers with the time they had left.
//
// GUI thread only.
#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QTimer>

namespace pet::media {

// Pulses farther apart than this do not run frame timers: a frame would
// move by more than a screen refresh.
inline constexpr int FRAME_PULSE_MAX_MS = 20;
// Pulses count as stopped once this many periods passed without one.
inline constexpr double FRAME_PULSE_LOST_PERIODS = 1.5;

class FrameTimer : public QObject {
    Q_OBJECT

  public:
    FrameTimer(QObject* parent, std::function<void()> on_timeout);
    ~FrameTimer() override;

    // As QTimer's: setting the interval of an active timer restarts it.
    void setInterval(int ms);
    int interval() const { return interval_ms_; }
    bool isActive() const { return active_; }
    void start();
    void stop();

  private:
    friend struct FramePulse;
    void fire(double now_ms);
    void arm_own(double now_ms);
    void on_own_timeout();

    std::function<void()> on_timeout_;
    QTimer own_;
    int interval_ms_ = 0;
    bool active_ = false;
    // When the next timeout is due, on the pulse clock.
    double due_ms_ = 0.0;
};

// Called by the tick at its start while it runs at `period_ms` or faster;
// runs the frame timers that are due.
void frame_pulse(int period_ms);
// The tick no longer pulses: frame timers run on their own from now on.
void end_frame_pulse();
bool frame_pulse_running();

// The clock in seconds that the pulse and the timers' schedules read; tests
// replace it (nothing: the monotonic clock). Returns the previous one.
using FramePulseClock = std::function<double()>;
FramePulseClock set_frame_pulse_clock(FramePulseClock clock);

}  // namespace pet::media
