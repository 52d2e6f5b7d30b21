// Termination requests from outside (Ctrl+C in a terminal, a service
// manager's SIGTERM, a closed terminal's SIGHUP) turned into something an
// event loop can wait on, so the process quits through its ordinary path and
// releases its locks instead of dying in the middle of a write.
#pragma once

namespace pet::platform {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP once per process and
// returns the read end of a non-blocking pipe that receives one byte (the
// signal number) per signal. The same descriptor on every call; -1 when the
// pipe cannot be made (the signals then keep their default action).
int termination_signal_fd();

}  // namespace pet::platform
