// Cross-process tests run real processes: the test binary re-executes itself
// with --child=NAME, and main() runs the child body registered under NAME
// instead of the tests. The parent waits for it with a bound.
//
//   PET_TEST_CHILD(writer) { ...; return 0; }      // in a test file
//   auto child = ChildProcess::start("writer", {"arg"});
//   EXPECT_EQ(child.wait_for(10.0), 0);
//
// A child's standard error is kept and copied to the test's own once the
// child is reaped. A sanitizer report in it fails the running test whatever
// the exit code: a report printed while the child is already exiting can
// lose the race to the exit code, and a test may not look at the code.
#pragma once

#include <cstdio>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace pet::testing {

using ChildBody = std::function<int(const std::vector<std::string>& args)>;

// Registers a child body; used through PET_TEST_CHILD.
bool register_child(const std::string& name, ChildBody body);

// Runs the child named by a --child=NAME argument, if any. Returns its exit
// code, or nullopt when argv names no child.
std::optional<int> run_child_from_args(int argc, char** argv);

class ChildProcess {
  public:
    // Starts this test binary as child NAME with the given arguments.
    // Extra environment entries ("KEY=value") are added to the inherited
    // ones and replace an inherited entry of the same name.
    static ChildProcess start(const std::string& name, const std::vector<std::string>& args = {},
                              const std::vector<std::string>& extra_env = {});

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();  // kills and reaps a child still running

    pid_t pid() const { return pid_; }

    // Waits at most `seconds`. Returns the exit code, 128+signal when it was
    // killed, or -1 on timeout (the child is then still running).
    int wait_for(double seconds);

    // Sends a signal (SIGKILL by default).
    void kill(int signal = 9);

    // What the child has written to its standard error so far.
    std::string stderr_text() const;

  private:
    ChildProcess(pid_t pid, std::string name, int stderr_fd)
        : pid_(pid), name_(std::move(name)), stderr_fd_(stderr_fd) {}
    void kill_and_reap();
    // Once the child is reaped: copies its standard error out and fails the
    // test on a sanitizer report.
    void check_stderr();

    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string name_;
    int stderr_fd_ = -1;  // a memory file shared with the child as its fd 2
};

}  // namespace pet::testing

#define PET_TEST_CHILD(name)                                                \
    static int pet_test_child_##name(const std::vector<std::string>& args); \
    [[maybe_unused]] static const bool pet_test_child_registered_##name =   \
        ::pet::testing::register_child(#name, &pet_test_child_##name);      \
    static int pet_test_child_##name([[maybe_unused]] const std::vector<std::string>& args)

// Inside a child: ends it with 1 at the first broken expectation, naming its
// line on standard error (which the parent prints).
#define CHILD_CHECK(cond)                                           \
    do {                                                            \
        if (!(cond)) {                                              \
            std::fprintf(stderr, "line %d: %s\n", __LINE__, #cond); \
            return 1;                                               \
        }                                                           \
    } while (false)
