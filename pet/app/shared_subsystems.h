// Services that exist once per process however many pets run: one agent
// link manager, one proactive screen watcher, one full-screen and cursor
// probe thread (legacy windows only; the overlay has its own watcher) and
// the do-not-disturb ticker. They all address the pets through one
// MultiWindowProxy.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pet/app/app_services.h"
#include "pet/app/multi_window_proxy.h"
#include "pet/app/quiet_ticker.h"
#include "pet/base/named_thread.h"
#include "pet/platform/native_window_api.h"

namespace pet::app {

// The agent link's manager as the shared wrapper drives it; also its own
// do-nothing stand-in for a process without the agent link.
class AgentLinkManagerPort {
  public:
    virtual ~AgentLinkManagerPort() = default;
    // The window it presents on; the proxy outlives it.
    virtual void attach(MultiWindowProxy& /*window*/) {}
    // Approvals and questions that no pet could show while hidden.
    virtual void redeliver_pending_requests() {}
    // The next-animation provider the pets ask after a link animation.
    virtual std::function<QString()> next_animation_provider() { return {}; }
    // The user switched an agent on or off: false when the change is not in
    // effect; nothing when no manager runs (the caller keeps the wish).
    virtual std::optional<bool> set_enabled(const QString& /*agent_key*/, bool /*enabled*/) {
        return std::nullopt;
    }
    virtual bool busy_agent_owns_process(const QString& /*process*/,
                                         const QString& /*title*/) const {
        return false;
    }
    // The real end of every monitor; may throw.
    virtual void shutdown() {}
};

// The proactive screen watcher as the shared wrapper drives it; also its
// own do-nothing stand-in.
class ProactiveWatcherPort {
  public:
    virtual ~ProactiveWatcherPort() = default;
    virtual void attach(MultiWindowProxy& /*window*/) {}
    // After a settings change: starts or stops its timer.
    virtual void apply_config() {}
    // At quit: the timer stops, results still in flight are dropped and
    // its threads are joined within a bound.
    virtual void stop_all() {}
};

class SharedAgentLinkManager {
  public:
    SharedAgentLinkManager(std::unique_ptr<AgentLinkManagerPort> base, MultiWindowProxy& window);
    // One pet hiding does not stop monitors that every pet shares.
    void pause() {}
    void resume();
    // A pet window closed or was replaced: the monitors keep running.
    void shutdown() {}
    // The real end, once per process.
    void stop_all();
    bool stopped() const { return stopped_; }
    AgentLinkManagerPort& base() { return *base_; }

  private:
    std::unique_ptr<AgentLinkManagerPort> base_;
    bool stopped_ = false;
};

class SharedProactiveWatcher {
  public:
    SharedProactiveWatcher(std::unique_ptr<ProactiveWatcherPort> base, MultiWindowProxy& window);
    // Its guard reads the proxy's visibility at every tick: hiding pets
    // pauses nothing and loses no limiter state.
    void pause() {}
    void resume() {}
    void apply_config() { base_->apply_config(); }
    void stop_all();
    ProactiveWatcherPort& base() { return *base_; }

  private:
    std::unique_ptr<ProactiveWatcherPort> base_;
};

// What the probe thread reads. Copied from the pets on the GUI thread
// (sync_flags), so the thread never touches a window.
struct WatchFlags {
    std::atomic<bool> watch_required{false};
    std::atomic<bool> cursor_tracking{false};
    std::atomic<bool> auto_hide_fullscreen{false};
};

inline constexpr double SHARED_FS_PROBE_INTERVAL_S = 1.0;
inline constexpr double SHARED_FS_PASS_WAIT_S = 0.05;
inline constexpr double SHARED_FS_IDLE_WAIT_S = 1.0;
inline constexpr int SHARED_FS_HEARTBEAT_EVERY = 15;

// One pass of the probe thread, apart from its waits, so that it can be
// driven with a fake clock.
class FullscreenWatchLoop {
  public:
    using FullscreenProbe = std::function<platform::FullscreenProbe()>;
    using CursorProbe = std::function<platform::CursorState()>;
    struct Sinks {
        std::function<void(bool)> fullscreen;
        std::function<void(const QString&)> cursor;
    };
    FullscreenWatchLoop(const WatchFlags& flags, FullscreenProbe fullscreen, CursorProbe cursor,
                        Sinks sinks, double start);
    // False: nobody wants watching, and the caller waits the idle wait.
    bool pass(double now);
    bool last_verdict() const { return last_; }
    int polls() const { return polls_; }

  private:
    void probe_fullscreen();
    void poll_cursor();

    const WatchFlags& flags_;
    FullscreenProbe fullscreen_probe_;
    CursorProbe cursor_probe_;
    Sinks sinks_;
    double next_probe_;
    bool last_ = false;
    int polls_ = 0;
};

class SharedFullscreenWatcher : public QObject {
    Q_OBJECT
  public:
    using Targets = std::function<std::vector<PresentationTarget*>()>;
    // Empty probes take the desktop's.
    explicit SharedFullscreenWatcher(Targets targets,
                                     FullscreenWatchLoop::FullscreenProbe fullscreen_probe = {},
                                     FullscreenWatchLoop::CursorProbe cursor_probe = {});
    ~SharedFullscreenWatcher() override;

    // Nothing while the thread runs.
    void start();
    // Does not wait: the thread ends within one of its waits.
    void stop();
    bool running() const;
    // Copies the pets' wishes for the thread; GUI thread only.
    void sync_flags();
    const WatchFlags& flags() const;

  signals:
    void fullscreen_changed(bool fullscreen);
    void cursor_visibility_changed(const QString& state);

  private:
    struct Shared;
    Targets targets_;
    FullscreenWatchLoop::FullscreenProbe fullscreen_probe_;
    FullscreenWatchLoop::CursorProbe cursor_probe_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<NamedThread> thread_;
};

struct SharedSubsystemsDeps {
    MultiWindowProxy::Targets targets;
    std::function<bool()> overlay_topology;
    std::function<bool(std::string_view)> feature_active;
    bubble::QuietStatePort* quiet = nullptr;
    std::function<bool()> quiet_also_on_fullscreen;
    // The GUI-thread handlers of the probe thread's findings.
    std::function<void(bool)> on_fullscreen;
    std::function<void(const QString&)> on_cursor;
    std::function<std::unique_ptr<AgentLinkManagerPort>()> make_agent_link;
    std::function<std::unique_ptr<ProactiveWatcherPort>()> make_proactive;
    FullscreenWatchLoop::FullscreenProbe fullscreen_probe;
    FullscreenWatchLoop::CursorProbe cursor_probe;
    // Null: the process's shared state.
    QuietState* quiet_state = nullptr;
};

class SharedSubsystems final : public SharedSubsystemsPort {
  public:
    explicit SharedSubsystems(SharedSubsystemsDeps deps);
    ~SharedSubsystems() override;

    void create() override;
    void start() override;
    // After a pet's window was replaced or the configuration changed.
    void rewire() override;
    void stop() override;
    std::function<std::optional<std::string>()> next_busy_animation_provider() override;
    std::optional<bool> set_agent_link_enabled(const std::string& agent_key, bool enabled) override;

    MultiWindowProxy* proxy() const { return proxy_.get(); }
    SharedAgentLinkManager* agent_link() const { return agent_link_.get(); }
    SharedProactiveWatcher* proactive() const { return proactive_.get(); }
    SharedFullscreenWatcher* fullscreen_watcher() const { return fs_.get(); }
    QuietTicker* quiet_ticker() const { return quiet_.get(); }
    // The end of a quiet period with the texts it held back.
    void report_quiet_period(const QStringList& texts);

  private:
    SharedSubsystemsDeps deps_;
    std::unique_ptr<MultiWindowProxy> proxy_;
    std::unique_ptr<SharedAgentLinkManager> agent_link_;
    std::unique_ptr<SharedProactiveWatcher> proactive_;
    std::unique_ptr<SharedFullscreenWatcher> fs_;
    std::unique_ptr<QuietTicker> quiet_;
};

}  // namespace pet::app
