// A private D-Bus session bus that dies with the test: services a test
// fakes (logind, media players) never touch the user's bus.
#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace pet::testing {

class PrivateSessionBus {
  public:
    PrivateSessionBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(30000)) {
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (!daemon_.canReadLine() && waited.elapsed() < 30000) {
            daemon_.waitForReadyRead(1000);
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus() {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        daemon_.kill();
        daemon_.waitForFinished(30000);
    }
    // A connection of its own under `name`, closed with the bus.
    QDBusConnection connect(const QString& name) {
        if (!names_.contains(name)) {
            names_.append(name);
        }
        return QDBusConnection::connectToBus(address_, name);
    }
    bool ok() const { return !address_.isEmpty(); }

  private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

}  // namespace pet::testing
