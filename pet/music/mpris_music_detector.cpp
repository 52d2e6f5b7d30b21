#include "pet/music/mpris_music_detector.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <array>
#include <memory>

namespace pet::music {

namespace {

const QString MPRIS_PREFIX = QStringLiteral("org.mpris.MediaPlayer2.");
const QString MPRIS_PATH = QStringLiteral("/org/mpris/MediaPlayer2");
const QString PLAYER_INTERFACE = QStringLiteral("org.mpris.MediaPlayer2.Player");
// A player that does not answer in this time counts as silent.
constexpr int CALL_TIMEOUT_MS = 2000;

constexpr std::array<const char*, 9> BROWSERS = {
    "firefox", "chromium", "chrome", "brave", "vivaldi", "opera", "msedge", "edge", "epiphany"};

// The outstanding answers of one refresh.
struct PlayerPoll {
    int waiting = 0;
    bool playing = false;
};

}  // namespace

bool is_browser_player(const QString& bus_name) {
    const QString player = bus_name.mid(MPRIS_PREFIX.size()).section(QLatin1Char('.'), 0, 0);
    const QString lowered = player.toLower();
    for (const char* browser : BROWSERS) {
        if (lowered.startsWith(QLatin1String(browser))) {
            return true;
        }
    }
    return false;
}

MprisMusicDetector::MprisMusicDetector(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

bool MprisMusicDetector::is_music_playing() {
    refresh();
    return playing_;
}

void MprisMusicDetector::refresh() {
    if (refreshing_) {
        return;
    }
    if (!bus_.isConnected()) {
        playing_ = false;
        return;
    }
    refreshing_ = true;
    const std::uint64_t generation = ++generation_;
    const QDBusMessage list = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(list, CALL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QStringList> reply = *call;
                if (reply.isError()) {
                    finish(false, generation);
                    return;
                }
                ask_players(reply.value(), generation);
            });
}

void MprisMusicDetector::ask_players(const QStringList& names, std::uint64_t generation) {
    auto poll = std::make_shared<PlayerPoll>();
    for (const QString& name : names) {
        if (!name.startsWith(MPRIS_PREFIX) || (!browser_media_ && is_browser_player(name))) {
            continue;
        }
        QDBusMessage get = QDBusMessage::createMethodCall(
            name, MPRIS_PATH, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << PLAYER_INTERFACE << QStringLiteral("PlaybackStatus");
        ++poll->waiting;
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, CALL_TIMEOUT_MS), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, poll, generation](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    const QDBusPendingReply<QDBusVariant> reply = *call;
                    if (!reply.isError() &&
                        reply.value().variant().toString() == QStringLiteral("Playing")) {
                        poll->playing = true;
                    }
                    if (--poll->waiting == 0) {
                        finish(poll->playing, generation);
                    }
                });
    }
    if (poll->waiting == 0) {
        finish(false, generation);
    }
}

void MprisMusicDetector::finish(bool playing, std::uint64_t generation) {
    if (generation != generation_) {
        return;
    }
    refreshing_ = false;
    playing_ = playing;
    emit refreshed(playing);
}

}  // namespace pet::music
