#include "pet/app/shared_subsystems.h"

#include <QMetaObject>

#include <chrono>
#include <exception>
#include <stdexcept>

#include "pet/app/quiet_state.h"
#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"

namespace pet::app {
namespace {

platform::FullscreenProbe desktop_fullscreen() {
    platform::NativeWindowApi* api = platform::desktop_native_window_api();
    return api ? api->foreground_fullscreen() : platform::FullscreenProbe{};
}

platform::CursorState desktop_cursor() {
    platform::NativeWindowApi* api = platform::desktop_native_window_api();
    return api ? api->cursor_state() : platform::CursorState::Unknown;
}

const char* yes_no(bool value) {
    return value ? "True" : "False";
}

}  // namespace

// --- agent link and proactive watcher ------------------------------------------

SharedAgentLinkManager::SharedAgentLinkManager(std::unique_ptr<AgentLinkManagerPort> base,
                                               MultiWindowProxy& window)
    : base_(base ? std::move(base) : std::make_unique<AgentLinkManagerPort>()) {
    base_->attach(window);
}

void SharedAgentLinkManager::resume() {
    if (!stopped_) {
        base_->redeliver_pending_requests();
    }
}

void SharedAgentLinkManager::stop_all() {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    try {
        base_->shutdown();
    } catch (const std::exception& error) {
        log::error(std::string("关闭共享 Agent 管理器失败: ") + error.what());
    }
}

SharedProactiveWatcher::SharedProactiveWatcher(std::unique_ptr<ProactiveWatcherPort> base,
                                               MultiWindowProxy& window)
    : base_(base ? std::move(base) : std::make_unique<ProactiveWatcherPort>()) {
    base_->attach(window);
}

void SharedProactiveWatcher::stop_all() {
    base_->stop_all();
}

// --- the probe loop ---------------------------------------------------------------

FullscreenWatchLoop::FullscreenWatchLoop(const WatchFlags& flags, FullscreenProbe fullscreen,
                                         CursorProbe cursor, Sinks sinks, double start)
    : flags_(flags),
      fullscreen_probe_(std::move(fullscreen)),
      cursor_probe_(std::move(cursor)),
      sinks_(std::move(sinks)),
      next_probe_(start + SHARED_FS_PROBE_INTERVAL_S) {}

bool FullscreenWatchLoop::pass(double now) {
    if (!flags_.watch_required.load()) {
        return false;
    }
    if (flags_.cursor_tracking.load()) {
        poll_cursor();
    }
    if (now >= next_probe_) {
        next_probe_ = now + SHARED_FS_PROBE_INTERVAL_S;
        if (flags_.auto_hide_fullscreen.load()) {
            probe_fullscreen();
        }
    }
    return true;
}

void FullscreenWatchLoop::probe_fullscreen() {
    try {
        const platform::FullscreenProbe probe = fullscreen_probe_();
        if (probe.hit != last_) {
            last_ = probe.hit;
            log::info(QStringLiteral("共享全屏检测变化 hit=%1 (%2)")
                          .arg(yes_no(probe.hit), QString::fromStdString(probe.detail))
                          .toStdString());
            if (sinks_.fullscreen) {
                sinks_.fullscreen(probe.hit);
            }
        } else if (polls_ % SHARED_FS_HEARTBEAT_EVERY == 0) {
            log::info(QStringLiteral("共享全屏检测心跳 hit=%1 %2")
                          .arg(yes_no(probe.hit), QString::fromStdString(probe.detail))
                          .toStdString());
        }
        ++polls_;
    } catch (const std::exception& error) {
        log::error(std::string("共享全屏检测异常: ") + error.what());
    }
}

void FullscreenWatchLoop::poll_cursor() {
    QString state;
    try {
        state = QString::fromLatin1(platform::cursor_state_name(cursor_probe_()));
    } catch (const std::runtime_error& error) {
        // A display that is busy or going away: the next poll asks again.
        log::debug(QStringLiteral("共享光标状态检测瞬时异常 (%1)")
                       .arg(QString::fromUtf8(error.what()))
                       .toStdString());
        return;
    } catch (...) {
        state = QStringLiteral("UNKNOWN");
    }
    if (sinks_.cursor) {
        sinks_.cursor(state);
    }
}

// --- the probe thread ---------------------------------------------------------------

struct SharedFullscreenWatcher::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    // Cleared by the watcher's destructor: from then on nothing is posted.
    SharedFullscreenWatcher* owner = nullptr;
    WatchFlags flags;

    // True when the stop came within `seconds`.
    bool wait_for_stop(double seconds) {
        std::unique_lock lock(mutex);
        return wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stop; });
    }
};

SharedFullscreenWatcher::SharedFullscreenWatcher(
    Targets targets, FullscreenWatchLoop::FullscreenProbe fullscreen_probe,
    FullscreenWatchLoop::CursorProbe cursor_probe)
    : targets_(std::move(targets)),
      fullscreen_probe_(fullscreen_probe
                            ? std::move(fullscreen_probe)
                            : FullscreenWatchLoop::FullscreenProbe(desktop_fullscreen)),
      cursor_probe_(cursor_probe ? std::move(cursor_probe)
                                 : FullscreenWatchLoop::CursorProbe(desktop_cursor)),
      shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
}

SharedFullscreenWatcher::~SharedFullscreenWatcher() {
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
    shared_->stop = true;
    shared_->wake.notify_all();
}

const WatchFlags& SharedFullscreenWatcher::flags() const {
    return shared_->flags;
}

bool SharedFullscreenWatcher::running() const {
    return thread_ && thread_->alive();
}

void SharedFullscreenWatcher::sync_flags() {
    bool watch = false;
    bool cursor = false;
    bool fullscreen = false;
    for (PresentationTarget* target : targets_ ? targets_() : std::vector<PresentationTarget*>{}) {
        if (target == nullptr) {
            continue;
        }
        watch = watch || target->watch_required();
        cursor = cursor || target->cursor_hidden_passthrough_enabled();
        fullscreen = fullscreen || target->auto_hide_fullscreen();
    }
    shared_->flags.watch_required = watch;
    shared_->flags.cursor_tracking = cursor;
    shared_->flags.auto_hide_fullscreen = fullscreen;
}

void SharedFullscreenWatcher::start() {
    sync_flags();
    if (thread_ && thread_->alive()) {
        return;
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = false;
    }
    std::shared_ptr<Shared> shared = shared_;
    FullscreenWatchLoop::Sinks sinks;
    // Posted to the GUI thread while the watcher lives; a call still queued
    // when it goes is dropped with it.
    sinks.fullscreen = [shared](bool hit) {
        std::lock_guard lock(shared->mutex);
        if (SharedFullscreenWatcher* owner = shared->owner) {
            QMetaObject::invokeMethod(
                owner, [owner, hit] { emit owner->fullscreen_changed(hit); }, Qt::QueuedConnection);
        }
    };
    sinks.cursor = [shared](const QString& state) {
        std::lock_guard lock(shared->mutex);
        if (SharedFullscreenWatcher* owner = shared->owner) {
            QMetaObject::invokeMethod(
                owner, [owner, state] { emit owner->cursor_visibility_changed(state); },
                Qt::QueuedConnection);
        }
    };
    // The body holds only the shared block: a watcher that goes while the
    // thread still waits leaves it nothing to touch.
    thread_ = std::make_unique<NamedThread>("pet-shared-fs-watch");
    thread_->start([shared, fullscreen = fullscreen_probe_, cursor = cursor_probe_,
                    sinks = std::move(sinks)]() mutable {
        FullscreenWatchLoop loop(shared->flags, std::move(fullscreen), std::move(cursor),
                                 std::move(sinks), pet::monotonic_seconds());
        while (!shared->wait_for_stop(SHARED_FS_PASS_WAIT_S)) {
            if (!loop.pass(pet::monotonic_seconds()) &&
                shared->wait_for_stop(SHARED_FS_IDLE_WAIT_S)) {
                break;
            }
        }
    });
    log::info("共享全屏监视线程已启动");
}

void SharedFullscreenWatcher::stop() {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
    shared_->wake.notify_all();
}

// --- the whole -------------------------------------------------------------------------

SharedSubsystems::SharedSubsystems(SharedSubsystemsDeps deps) : deps_(std::move(deps)) {}

SharedSubsystems::~SharedSubsystems() = default;

void SharedSubsystems::create() {
    if (proxy_) {
        return;
    }
    proxy_ = std::make_unique<MultiWindowProxy>(deps_.targets, deps_.quiet,
                                                deps_.quiet_also_on_fullscreen);
    const auto active = [this](std::string_view feature) {
        return deps_.feature_active && deps_.feature_active(feature);
    };
    if (active("agent_link")) {
        agent_link_ = std::make_unique<SharedAgentLinkManager>(
            deps_.make_agent_link ? deps_.make_agent_link() : nullptr, *proxy_);
    }
    if (active("proactive")) {
        proactive_ = std::make_unique<SharedProactiveWatcher>(
            deps_.make_proactive ? deps_.make_proactive() : nullptr, *proxy_);
    }
    fs_ = std::make_unique<SharedFullscreenWatcher>(deps_.targets, deps_.fullscreen_probe,
                                                    deps_.cursor_probe);
    QObject::connect(fs_.get(), &SharedFullscreenWatcher::fullscreen_changed, fs_.get(),
                     [this](bool hit) {
                         if (deps_.on_fullscreen) {
                             deps_.on_fullscreen(hit);
                         }
                     });
    QObject::connect(fs_.get(), &SharedFullscreenWatcher::cursor_visibility_changed, fs_.get(),
                     [this](const QString& state) {
                         if (deps_.on_cursor) {
                             deps_.on_cursor(state);
                         }
                     });
    quiet_ = std::make_unique<QuietTicker>(deps_.quiet_also_on_fullscreen, deps_.quiet_state);
    QObject::connect(quiet_.get(), &QuietTicker::ended, quiet_.get(),
                     [this](const QStringList& texts) { report_quiet_period(texts); });
}

void SharedSubsystems::start() {
    // The overlay watches full screen and the cursor by itself.
    if (fs_ && !(deps_.overlay_topology && deps_.overlay_topology())) {
        fs_->start();
    }
}

void SharedSubsystems::rewire() {
    if (fs_) {
        fs_->sync_flags();
    }
    // The watcher's switches and whitelist may have changed.
    if (proactive_) {
        proactive_->apply_config();
    }
    if (proxy_ && agent_link_) {
        if (auto provider = agent_link_->base().next_animation_provider()) {
            proxy_->set_link_next_provider(std::move(provider));
        }
    }
}

std::function<std::optional<std::string>()> SharedSubsystems::next_busy_animation_provider() {
    std::function<QString()> provider =
        agent_link_ ? agent_link_->base().next_animation_provider() : nullptr;
    if (!provider) {
        return {};
    }
    return [provider]() -> std::optional<std::string> {
        const QString name = provider();
        return name.isEmpty() ? std::nullopt : std::optional<std::string>(name.toStdString());
    };
}

std::optional<bool> SharedSubsystems::set_agent_link_enabled(const std::string& agent_key,
                                                             bool enabled) {
    if (!agent_link_ || agent_link_->stopped()) {
        return std::nullopt;
    }
    return agent_link_->base().set_enabled(QString::fromStdString(agent_key), enabled);
}

void SharedSubsystems::stop() {
    if (proactive_) {
        proactive_->stop_all();
    }
    if (agent_link_) {
        agent_link_->stop_all();
    }
    if (fs_) {
        fs_->stop();
    }
    if (quiet_) {
        quiet_->stop();
    }
}

void SharedSubsystems::report_quiet_period(const QStringList& texts) {
    QuietState& state = deps_.quiet_state ? *deps_.quiet_state : shared_quiet_state();
    if (texts.isEmpty()) {
        state.ack_report();
        return;
    }
    // Kept for a later tick until some pet can show it.
    if (!proxy_ || !proxy_->has_presentation_target()) {
        return;
    }
    try {
        if (proxy_->report_quiet_summary(texts)) {
            state.ack_report();
        }
    } catch (const std::exception& error) {
        log::error(std::string("免打扰结束汇报失败: ") + error.what());
    }
}

}  // namespace pet::app
