// Music detection on Linux desktops: a media player on the session bus
// (MPRIS, "org.mpris.MediaPlayer2.*") whose PlaybackStatus is "Playing".
// This is not a level meter: it reads what players report, so a player
// that is "Playing" a silent passage counts as music and sound from a
// program without MPRIS does not. MPRIS tells nothing about video, so only
// browsers are vetoed (unless browser media counts).
//
// Each question returns the last answer and starts one asynchronous
// refresh, so the GUI thread never waits on the bus.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>

#include "pet/music/music_detector.h"

namespace pet::music {

class MprisMusicDetector final : public QObject, public MusicDetector {
    Q_OBJECT

  public:
    explicit MprisMusicDetector(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);

    void set_browser_media_enabled(bool on) override { browser_media_ = on; }
    bool is_music_playing() override;
    // Starts a refresh unless one is running.
    void refresh();

  signals:
    // After each completed refresh, with the new answer.
    void refreshed(bool playing);

  private:
    void ask_players(const QStringList& names, std::uint64_t generation);
    void finish(bool playing, std::uint64_t generation);

    QDBusConnection bus_;
    bool browser_media_ = false;
    bool playing_ = false;
    bool refreshing_ = false;
    std::uint64_t generation_ = 0;
};

// Whether an MPRIS bus name belongs to a web browser.
bool is_browser_player(const QString& bus_name);

}  // namespace pet::music
