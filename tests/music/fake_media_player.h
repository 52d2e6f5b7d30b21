// A media player on a private session bus, as MPRIS describes one: only
// the PlaybackStatus of the player interface, set by the test.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace pet::music {

class FakeMediaPlayer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playback_status)

  public:
    // Registers under "org.mpris.MediaPlayer2." + `player` on its own
    // connection.
    FakeMediaPlayer(QDBusConnection connection, const QString& player)
        : connection_(std::move(connection)),
          service_(QStringLiteral("org.mpris.MediaPlayer2.") + player) {}
    bool publish() {
        return connection_.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), this,
                                          QDBusConnection::ExportAllProperties) &&
               connection_.registerService(service_);
    }
    void withdraw() { connection_.unregisterService(service_); }
    QString playback_status() const { return status; }

    QString status = QStringLiteral("Stopped");

  private:
    QDBusConnection connection_;
    QString service_;
};

}  // namespace pet::music
