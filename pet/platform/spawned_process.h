// A child process started by the process spawner: its id, the parent's
// ends of its pipes, and signalling and reaping that never touch a pid
// after it was reaped (so a recycled pid is never signalled).
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace pet::platform {

class SpawnedProcess {
  public:
    SpawnedProcess(pid_t pid, int stdout_fd, int stderr_fd, std::vector<std::string> argv,
                   int stdin_fd = -1);
    // Closes the pipes; a child still running is killed and reaped, unless
    // it was left running.
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    pid_t pid() const { return pid_; }
    const std::vector<std::string>& argv() const { return argv_; }
    // The parent's read ends (-1 when the stream was not captured). They
    // belong to the thread that started the child.
    int stdout_fd() const { return stdout_fd_; }
    int stderr_fd() const { return stderr_fd_; }
    // The parent's write end of a piped standard input (-1 when not piped).
    int stdin_fd() const { return stdin_fd_; }
    void close_pipes();
    // Writes all of `data` to the piped standard input within `seconds`.
    // A child that has gone gives false, never a SIGPIPE to the pet.
    bool write_stdin(const std::string& data, double seconds);
    // The end of this handle no longer kills the child: for a service that
    // is meant to outlive its starter.
    void leave_running_when_released() { leave_running_ = true; }

    // Safe from any thread; nothing once the child was reaped. The signal
    // reaches the child's process group, its own helpers included.
    void terminate();  // SIGTERM
    void kill();       // SIGKILL

    // Exit status once ended (128 + signal when killed), reaping it; nothing
    // while it runs. Never blocks.
    std::optional<int> poll();
    // Waits at most `seconds` for the end.
    std::optional<int> wait_for(double seconds);
    bool running() { return !poll().has_value(); }
    // The processor seconds (user and system) the child used in all, known
    // once it has been reaped; nothing before, or when reaped elsewhere.
    std::optional<double> cpu_seconds();

    // Reads the captured standard output to its end, at most `max_bytes`,
    // giving up after `seconds`. Nothing on timeout or error.
    std::optional<std::string> read_stdout(double seconds, std::size_t max_bytes);

  private:
    void signal(int number);

    const pid_t pid_;
    int stdin_fd_;
    int stdout_fd_;
    int stderr_fd_;
    const std::vector<std::string> argv_;
    std::mutex reap_lock_;
    std::optional<int> status_;  // set once reaped
    std::optional<double> cpu_seconds_;
    std::atomic<bool> leave_running_{false};
};

}  // namespace pet::platform
