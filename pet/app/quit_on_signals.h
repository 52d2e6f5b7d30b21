// Ctrl+C, SIGTERM and SIGHUP end the event loop of the pet process the
// ordinary way (exit code 0), so that quit steps run and the
// single-instance gate is released instead of the process dying mid-write.
#pragma once

class QCoreApplication;

namespace pet::app {

// Safe to call more than once; does nothing when the signal pipe is missing.
void quit_on_termination_signals(QCoreApplication& app);

}  // namespace pet::app
