// The music entries of the context menu (media session, lyric singing,
// the four players) and the memory-trim entry. Calls that can block for
// seconds run on named background threads and report back through a
// notice bridge; every builder and command first passes its feature
// module's gate, so an inactive module never gets a controller or a thread.
#pragma once

#include <string>

#include <QtCore/QString>

class QAction;
class QMenu;

namespace pet::menu {

class MenuHost;

inline constexpr char MUSIC_ALIGN_DISABLED_REASON[] =
    "当前不需要手动对齐（播放器会上报进度，或还没有歌词）";
// Checks for a freshly started player's media session.
inline constexpr int PLAYER_SESSION_CHECKS = 10;

QAction* add_music_pause(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_music_next(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_music_prev(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_music_quit(QMenu* menu, MenuHost& host, bool icons = true);
QMenu* add_music_lyric_align(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_music_open_netease(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_music_open_qqmusic(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_music_open_kugou(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_music_open_soda(QMenu* menu, MenuHost& host, bool icons = true);
// Left out here: trimming other processes' working sets exists on Windows
// only.
QAction* add_memory_trim(QMenu* menu, MenuHost& host, bool icons = true);

bool music_mode_active(MenuHost& host);
// For this run only; the setting is not written.
void set_music_mode(MenuHost& host, bool on);
bool music_align_ready(MenuHost& host);
void trigger_memory_trim(MenuHost& host);
bool memory_trim_supported();

// The command of a player entry (what a click runs after the menu closed).
void open_music_player(MenuHost& host, const std::string& player_key);

}  // namespace pet::menu
