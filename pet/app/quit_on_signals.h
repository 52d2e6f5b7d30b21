// Ctrl+C, SIGTERM and SIGHUP end the event loop of the pet process the
// ordinary way (exit code 0), so that quit steps run and the
// single-instance gate is released instead of the process dying mid-write.
#pragma once

class QCoreApplication;

namespace pet::app {

// Takes the signals over from their default action. Called before the
// application shell starts: a signal that comes during start-up waits in
// the signal pipe and ends the event loop as soon as it runs.
void catch_termination_signals();

// Lets the event loop react to the signals; called right before it runs,
// because a quit asked for before the loop runs would be lost. Safe to
// call more than once; does nothing when the signal pipe is missing.
// A signal ends every loop that runs, a modal box's too, and the outer
// one with `exit_code`.
void quit_on_termination_signals(QCoreApplication& app, int exit_code = 0);

// Whether a termination signal asked for the quit; set before the quit
// closes any window, so that a window's close can tell the end of the
// session from the user's own close.
bool quit_by_termination_signal();

}  // namespace pet::app
