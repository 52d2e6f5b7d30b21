// The program's entry: routes the command line to one of the four process
// kinds, and `run_pet_main`, the pet process from its option checks to the
// end of its event loop.
#pragma once

namespace pet::app {

// Exit code of a process kind that this build does not carry yet.
inline constexpr int KIND_NOT_BUILT_EXIT_CODE = 2;

// The whole program: what main() returns.
int pet_entry(int argc, char** argv);

// The pet process. 1 for a bad --slot or a failed start-up, the duplicate
// exit code when another pet process holds the gate, else the event loop's
// code.
int run_pet_main(int& argc, char** argv, bool enable_chat = true);

}  // namespace pet::app
