// Screen lock, unlock, sleep and resume as logind reports them. Pauses are
// only an optimisation: without logind (no system bus, a container, another
// init) the source stays silent and the pet simply keeps running.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace pet::platform {

class LogindSessionEvents : public QObject {
    Q_OBJECT
  public:
    // `bus` is the system bus in the program; tests pass a private bus with
    // a stand-in logind on it.
    explicit LogindSessionEvents(const QDBusConnection& bus = QDBusConnection::systemBus(),
                                 QObject* parent = nullptr);

    // The object path of this process's session once logind named it; empty
    // until then, or for good when the process belongs to no session.
    QString session_path() const { return session_path_; }

  signals:
    // active is true for "session_lock" and "power_suspend", false for
    // "session_unlock" and "power_resume".
    void suspend_changed(bool active, const QString& label);
    // The session object is known and its lock signals are wired.
    void session_resolved(const QString& path);

  private slots:
    void on_lock();
    void on_unlock();
    void on_prepare_for_sleep(bool sleeping);

  private:
    void resolve_session();
    void watch_session(const QString& path);

    QDBusConnection bus_;
    QString session_path_;
};

}  // namespace pet::platform
