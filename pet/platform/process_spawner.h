// Starts child processes from one long-lived spawner thread.
//
// Each child asks the kernel for SIGKILL when its parent goes
// (PR_SET_PDEATHSIG), so it dies with the pet even when the pet is killed
// without any chance to clean up. That signal follows the thread that
// created the child, not the process: children created from a short-lived
// worker would be killed when the worker ends. So every child is created by
// one thread that lives as long as the process; callers hand it the request
// and wait for the started process.
//
// A start does not copy the pet: the child borrows the pet's memory
// (clone with CLONE_VM and CLONE_VFORK) only until it runs the program, so
// a start costs the same in a pet of any size and with any number of
// threads.
//
// Each child leads a process group of its own, so that a signal sent to the
// pet's group (Ctrl+C in a terminal) reaches the pet and not its children:
// the pet ends them itself, through its quit steps.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pet/platform/spawned_process.h"

namespace pet::platform {

class SpawnError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct SpawnOptions {
    bool capture_stdout = true;   // else /dev/null
    bool capture_stderr = false;  // else /dev/null
    // A pipe the parent writes the child's standard input into; else /dev/null.
    bool pipe_stdin = false;
    // The child's working directory; empty keeps the spawner's. A folder
    // that cannot be entered fails the start.
    std::string working_directory = {};
    // Added to the spawner's niceness in the child before it runs the
    // program (capped at 19): work that must yield to the pets sets it
    // without a `nice` program of its own to load.
    int nice_increment = 0;
    // The child runs in the idle scheduling and I/O classes
    // (background_priority.h), set before it runs the program.
    bool background = false;
    // Asked on the spawner thread right before the child is made: true drops
    // the request (SpawnError) for a caller that no longer wants the child,
    // so that requests queued behind a slow start cost no start of their own.
    std::function<bool()> abandoned = {};
    // The child's whole environment as NAME=value texts; nothing keeps the
    // pet's.
    std::optional<std::vector<std::string>> environment = std::nullopt;
    // A child that outlives the pet (a service the user keeps using after
    // the pet quits): a session of its own instead of a group, no death
    // signal, and a handle whose release leaves it running.
    bool detached = false;
};

// Starts argv[0] (a path, no shell, no PATH search) with the arguments
// argv[1..]; standard input is /dev/null unless piped, and no other
// descriptor of this process is inherited. Throws SpawnError when the program cannot be run.
std::shared_ptr<SpawnedProcess> spawn_process(const std::vector<std::string>& argv,
                                              const SpawnOptions& options = {});

}  // namespace pet::platform
