#include "pet/overlay/session_watcher.h"

#include <exception>

#include <QCoreApplication>
#include <QGuiApplication>

#include "pet/base/logging.h"
#include "pet/base/run_isolated.h"
#include "pet/media/session_gate.h"
#include "pet/platform/session_events.h"

namespace pet::overlay {

namespace {

std::string label_text(const QString& reason) {
    return reason.isEmpty() ? std::string("unknown") : reason.toStdString();
}

}  // namespace

SessionWatcher::SessionWatcher(QCoreApplication* app, SessionWatcherHooks hooks,
                               const QDBusConnection& suspend_bus, QObject* parent)
    : QObject(parent), app_(app), hooks_(std::move(hooks)), suspend_bus_(suspend_bus) {}

SessionWatcher::~SessionWatcher() {
    uninstall();
}

bool SessionWatcher::install() {
    if (!app_) {
        return false;
    }
    if (installed_) {
        return true;
    }
    connect_app_signals();
    if (hooks_.on_suspend_change) {
        suspend_source_ = std::make_unique<platform::LogindSessionEvents>(suspend_bus_);
        connect(suspend_source_.get(), &platform::LogindSessionEvents::suspend_changed, this,
                &SessionWatcher::report_suspend);
    }
    installed_ = true;
    return true;
}

bool SessionWatcher::uninstall() {
    if (!installed_) {
        return false;
    }
    for (const auto& connection : app_connections_) {
        disconnect(connection);
    }
    app_connections_.clear();
    suspend_source_.reset();
    installed_ = false;
    return true;
}

bool SessionWatcher::connect_app_signals() {
    if (auto* gui = qobject_cast<QGuiApplication*>(app_.data())) {
        // A save request only prepares: it may come with no end following.
        // The handler takes no session manager: it neither vetoes nor asks
        // the user anything.
        app_connections_.append(connect(gui, &QGuiApplication::commitDataRequest, this, [this] {
            prepare(QStringLiteral("qt_commit_data_request"));
        }));
    }
    // The session manager's "die" reaches Qt as a quit, and SIGTERM/SIGHUP
    // quit the application through the termination-signal pipe: every real
    // end passes through aboutToQuit.
    app_connections_.append(connect(app_.data(), &QCoreApplication::aboutToQuit, this,
                                    [this] { arm(QStringLiteral("about_to_quit")); }));
    return !app_connections_.isEmpty();
}

void SessionWatcher::prepare(const QString& reason) {
    if (armed_) {
        return;
    }
    log::info("收到会话结束询问（" + label_text(reason) + "）：只保存位置，不停止任何东西");
    run_isolated("会话结束前保存位置失败", hooks_.prepare_session_end);
}

void SessionWatcher::arm(const QString& reason) {
    if (armed_) {
        return;
    }
    armed_ = true;
    log::info("收到会话结束通知（" + label_text(reason) + "）：停止派生 ffmpeg 子进程并静默退出");
    // The gate closes before any hook so that no later step, failing or not,
    // can let a decoder start.
    apply_session_ending();
    run_isolated("会话结束收口失败（闸门已置位，不再派生进程）", hooks_.on_session_end);
    emit armed_changed();
}

void SessionWatcher::report_suspend(bool active, const QString& label) {
    log::debug("锁屏/挂起通知 → " + label.toStdString());
    if (hooks_.on_suspend_change) {
        run_isolated("锁屏/挂起降档回调失败（只观测，不影响事件循环）",
                     [&] { hooks_.on_suspend_change(active, label); });
    }
}

void SessionWatcher::apply_session_ending() {
    try {
        media::set_session_ending(true);
    } catch (const std::exception& e) {
        log::debug(std::string("置位会话结束闸门失败: ") + e.what());
    }
}

SessionWatcher* install_session_watcher(QCoreApplication* app, SessionWatcherHooks hooks,
                                        QObject* parent, const QDBusConnection& suspend_bus) {
    auto* watcher = new SessionWatcher(app, std::move(hooks), suspend_bus, parent);
    watcher->install();
    return watcher;
}

}  // namespace pet::overlay
