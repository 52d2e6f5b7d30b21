// Notices the end of the desktop session at the earliest moment and runs the
// session-end steps once, so that no decoder child is started inside a
// session that is being torn down. Used by the application shell and by the
// overlay shell, each with its own watcher and its own steps.
//
// Two kinds of notice, kept apart on purpose:
// - prepare: the session manager asks to save (Qt's commitDataRequest). A
//   save request may come without any end (a checkpoint, or a log-out that
//   another program cancels), so it only saves positions and the pet goes
//   on normally.
// - arm: the session really ends: the session manager's "die" (Qt turns it
//   into a quit), the application's aboutToQuit, or SIGTERM/SIGHUP (which
//   quit the application through the termination-signal pipe). Arming is
//   final: the decoder gate is closed first, then the end steps run once.
#pragma once

#include <functional>
#include <memory>

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

class QCoreApplication;

namespace pet::platform {
class LogindSessionEvents;
}

namespace pet::overlay {

// What the watcher calls; each may be empty.
struct SessionWatcherHooks {
    // Saves what must survive the session (positions). May run many times.
    std::function<void()> prepare_session_end;
    // The session-end steps: release the single-instance gate, stop every
    // clip, ... Runs at most once, after the decoder gate is closed.
    std::function<void()> on_session_end;
    // (active, label) on "session_lock"/"session_unlock" and
    // "power_suspend"/"power_resume".
    std::function<void(bool active, const QString& label)> on_suspend_change;
};

class SessionWatcher : public QObject {
    Q_OBJECT
  public:
    // `suspend_bus` carries logind; it is used only when a suspend hook is
    // given (the system bus in the program, a private bus in tests).
    SessionWatcher(QCoreApplication* app, SessionWatcherHooks hooks,
                   const QDBusConnection& suspend_bus = QDBusConnection::systemBus(),
                   QObject* parent = nullptr);
    ~SessionWatcher() override;

    // Connects the application's signals and, with a suspend hook, starts
    // listening to logind. False without an application. Idempotent.
    bool install();
    // Disconnects everything install() connected; false when nothing was.
    bool uninstall();
    bool installed() const { return installed_; }

    // The session end has been seen; set once, never cleared.
    bool armed() const { return armed_; }

    void prepare(const QString& reason);
    void arm(const QString& reason);
    void report_suspend(bool active, const QString& label);

    // Closes the process-wide decoder spawn gate.
    static void apply_session_ending();

    // The logind source while installed with a suspend hook; null otherwise.
    platform::LogindSessionEvents* suspend_source() const { return suspend_source_.get(); }

  signals:
    void armed_changed();

  private:
    bool connect_app_signals();

    QPointer<QCoreApplication> app_;
    SessionWatcherHooks hooks_;
    QDBusConnection suspend_bus_;
    std::unique_ptr<platform::LogindSessionEvents> suspend_source_;
    QList<QMetaObject::Connection> app_connections_;
    bool installed_ = false;
    bool armed_ = false;
};

// Creates and installs a watcher owned by `parent` (may be null: the caller
// then owns it).
SessionWatcher* install_session_watcher(
    QCoreApplication* app, SessionWatcherHooks hooks, QObject* parent = nullptr,
    const QDBusConnection& suspend_bus = QDBusConnection::systemBus());

}  // namespace pet::overlay
