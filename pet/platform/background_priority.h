// Work nobody waits for (converting a character's clips into frame
// sequences) runs below everything else: the processor and the disk go to
// it only when nothing else of the user's wants them, so a build or a game
// beside it keeps its pace.
#pragma once

namespace pet::platform {

// The calling thread from now on: on Linux the idle scheduling class and
// the idle I/O class. False where the system has neither or refused both;
// the thread then runs as before.
bool run_thread_in_background();

}  // namespace pet::platform
