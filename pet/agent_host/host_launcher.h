// Starts the agent host's local web service (`kyv web`) and ends it again.
//
// Starting reuses a service that already answers on the configured port or
// on the host's usual port 3080, but only one proved to be the host: a
// foreign listener there (3080 is a common development port) is never taken
// for it. The tool is found through the Node.js folders, since the pet
// often runs with a short search path, and is asked once per version
// whether it knows `--no-open`. The service is started detached: it
// outlives the pet, which keeps the handle only to recognise its own.
//
// Ending: the confirmed stop ends any proved host on the host ports, also
// one started in a terminal; the quiet stop ends only what this launcher
// started, still alive through its own handle and still proved. When in
// doubt nothing is ended: a wrong process costs more than a second click.
//
// Every call blocks for up to about a minute (child processes, waits), so
// callers run them off the GUI thread. One launch runs at a time in the
// process.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pet/platform/node_tools.h"

namespace pet {
class NamedThread;
}
namespace pet::platform {
class SpawnedProcess;
}

namespace pet::agent_host {

inline constexpr int FALLBACK_PORT = 38080;
// The host's usual port: looked at when reusing or stopping, never started on.
inline constexpr int USUAL_HOST_PORT = 3080;
// The desktop app has no form on this system.
inline constexpr bool DESKTOP_SUPPORTED = false;
inline constexpr const char* PROBE_CACHE_FILE_NAME = "harness_probe_cache.json";

// KYV_PORT as the launcher reads it: a whole number, else 38080.
int port_from_text(const std::string& text);

enum class LaunchTarget { service, web, desktop };
// "auto" and every unknown word (trimmed, any case) is the service alone.
LaunchTarget resolve_launch_target(const std::string& target);

enum class LaunchStatus { already, started, aborted, not_found, unsupported, error };
enum class StopStatus { stopped, not_running, not_ours, error };
std::string status_word(LaunchStatus status);
std::string status_word(StopStatus status);

struct LaunchResult {
    LaunchStatus status = LaunchStatus::error;
    // The service's address, "desktop", or the system's error text.
    std::string info;
};

struct StopResult {
    StopStatus status = StopStatus::error;
    std::string info;
};

// A restart reports its stop unless the stop cleared the way.
struct RestartResult {
    std::optional<StopResult> stop;
    std::optional<LaunchResult> launch;
};

// A proved host web service.
struct HostProcess {
    int port = 0;
    long long pid = 0;
    // Empty when unreadable.
    std::string command_line;
};

struct LaunchRequest {
    std::string target = "auto";
    bool open_browser = true;
    // Asked once, after the slow command search and before any start.
    std::function<bool()> cancelled;
    // The package runner fetches and runs unpinned code: acceptable when
    // the user asks from the menu, never unattended at login.
    bool allow_package_runner = true;
};

// Bounds, all in seconds; tests shorten them.
struct HostTimings {
    double port_check = 0.5;
    double version_query = 8.0;
    double help_probe = 30.0;
    double npm_root = 15.0;
    double ready = 90.0;
    double ready_poll = 0.5;
    double term_grace = 3.0;
    double port_close = 5.0;
    double self_launched_exit = 2.0;
    double poll_step = 0.05;
};

struct HostLauncherSetup {
    platform::NodeEnvironment environment;
    // The configured port (KYV_PORT read once at start).
    int port = FALLBACK_PORT;
    // Where the `--no-open` answer is kept across runs; empty keeps none.
    std::filesystem::path probe_cache_file;
    // Opens the default browser at an address; called from worker threads.
    std::function<void(const std::string& url)> open_browser;
    HostTimings timings;
};

std::string service_address(int port);

class HostLauncher {
  public:
    explicit HostLauncher(HostLauncherSetup setup);
    // Stops and joins the readiness watchers within a bound.
    ~HostLauncher();
    HostLauncher(const HostLauncher&) = delete;
    HostLauncher& operator=(const HostLauncher&) = delete;

    int port() const { return setup_.port; }
    // Whether anything answers on 127.0.0.1 at `port`.
    bool is_running(int port) const;

    LaunchResult launch(const LaunchRequest& request);

    // The first proved host on the configured port, then 3080.
    std::optional<HostProcess> find_host_process();
    StopResult stop_host();
    // Ends only what this launcher started; the ids really ended.
    std::vector<long long> stop_self_launched();
    RestartResult restart_host(bool open_browser);

    // The ids this launcher started and still counts as its own.
    std::vector<long long> self_launched_pids();
    // Waits for the readiness watchers (tests, shutdown).
    bool join_watchers(double seconds);

  private:
    enum class Kind { web, desktop };

    std::vector<int> candidate_ports() const;
    std::optional<std::vector<std::string>> find_base_command(const std::string& search_path,
                                                              bool allow_package_runner);
    std::vector<std::filesystem::path> npm_global_roots(const std::string& search_path);
    bool supports_no_open(const std::vector<std::string>& base);
    std::optional<std::string> tool_version(const std::vector<std::string>& base);
    std::optional<bool> probe_no_open(const std::vector<std::string>& base);
    std::optional<bool> cached_no_open(const std::vector<std::string>& base,
                                       const std::optional<std::string>& version);
    void write_probe_cache(const std::vector<std::string>& base, const std::string& version,
                           bool no_open);
    std::vector<std::string> child_environment(const std::string& search_path) const;
    void watch_readiness(int port);

    void reap_children();
    std::shared_ptr<platform::SpawnedProcess> child_for(long long pid);
    void forget_self_launched(long long pid);
    bool terminate_process_tree(long long pid,
                                const std::shared_ptr<platform::SpawnedProcess>& handle);
    bool still_runs(long long pid, const std::shared_ptr<platform::SpawnedProcess>& handle);
    // Sleeps in poll steps until `done` or `seconds` pass; whether it held.
    bool wait_until(const std::function<bool()>& done, double seconds) const;

    const HostLauncherSetup setup_;

    // The registry of what this launcher started.
    std::recursive_mutex ownership_;
    std::vector<std::shared_ptr<platform::SpawnedProcess>> children_;
    std::vector<long long> self_launched_;
    std::map<long long, Kind> kinds_;
    bool stop_inflight_ = false;

    std::mutex no_open_lock_;
    std::map<std::vector<std::string>, bool> no_open_cache_;

    std::mutex watchers_lock_;
    std::vector<std::unique_ptr<NamedThread>> watchers_;
    std::shared_ptr<std::atomic<bool>> closing_;
};

}  // namespace pet::agent_host
