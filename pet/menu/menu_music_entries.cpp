#include "pet/menu/menu_music_entries.h"

#include <chrono>
#include <thread>

#include <QtCore/QFileInfo>
#include <QtWidgets/QMenu>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/base/named_thread.h"
#include "pet/menu/leaf_icon_name.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_host.h"
#include "pet/menu/menu_notice_bridge.h"
#include "pet/menu/menu_services.h"
#include "pet/music/music_players.h"

namespace pet::menu {

namespace {

bool music_gate() {
    if (menu_feature_active("music")) {
        return true;
    }
    log::info("音乐模块未激活，忽略右键音乐动作");
    return false;
}

// The thread is detached once started: it ends by itself, and holds
// shared ownership of everything it touches.
void start_background(const char* name, std::function<void()> body) {
    try {
        NamedThread(name).start(std::move(body));
    } catch (const std::exception& error) {
        log::warning(std::string("后台线程启动失败：") + name + "：" + error.what());
    }
}

QString player_label_of(const std::string& key) {
    return QString::fromUtf8(music::player_label(key).data(),
                             static_cast<qsizetype>(music::player_label(key).size()));
}

QString not_found_text(const QString& label) {
    return QStringLiteral("找不到") + label +
           QStringLiteral("：可在 设置 → 桌宠 → 音乐关联 里指定它的程序位置");
}

QString manual_path_of(MenuHost& host, const std::string& key) {
    const Json paths = host.cfg().get("music_player_paths", Json::object());
    if (!paths.is_object() || !paths.contains(key)) {
        return {};
    }
    return QString::fromStdString(config::value_as_text(paths[key])).trimmed();
}

// Only an existing regular file that may be executed is ever started.
bool startable_program(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && info.isFile() && info.isExecutable();
}

void launch_player(const std::shared_ptr<MusicPlayerPort>& players, const std::string& key,
                   const QString& manual_path, const QString& label, MenuNoticeBridge* bridge,
                   double poll_seconds) {
    const QString program = players->find_player(key, manual_path);
    if (!startable_program(program)) {
        if (!program.isEmpty()) {
            log::warning("播放器程序不是可执行文件，不启动：" + program.toStdString());
        }
        bridge->post_notice(not_found_text(label));
        return;
    }
    const QString exe_name = QFileInfo(program).fileName();
    if (players->play_session_for(exe_name)) {
        return;
    }
    log::info("启动播放器：" + program.toStdString());
    if (!players->start_player(program)) {
        log::info("播放器启动失败：" + program.toStdString());
        return;
    }
    // Whether a freshly started player resumes by itself is up to the
    // player; it is told to play once its session shows.
    for (int check = 0; check < PLAYER_SESSION_CHECKS; ++check) {
        std::this_thread::sleep_for(std::chrono::duration<double>(poll_seconds));
        if (players->play_session_for(exe_name)) {
            return;
        }
    }
}

QAction* add_player_entry(QMenu* menu, MenuHost& host, const std::string& key) {
    if (!music_gate()) {
        return nullptr;
    }
    const QString label = player_label_of(key);
    const QString manual_path = manual_path_of(host, key);
    const auto players = menu_services().music_players;
    const auto state =
        players ? players->cached_player(key, manual_path) : MusicPlayerPort::Lookup::NotFound;
    const QString text = QStringLiteral("打开") + label + QStringLiteral("给主人放歌");
    if (state == MusicPlayerPort::Lookup::NotFound) {
        QAction* action = add_action(menu, text, {}, {}, true);
        action->setEnabled(false);
        action->setToolTip(not_found_text(label));
        return action;
    }
    if (state == MusicPlayerPort::Lookup::Cold) {
        // Optimistic now; the search lets the next menu know.
        players->warm_cache_async(key, manual_path);
    }
    return add_action(
        menu, text, {}, [&host, key] { open_music_player(host, key); }, true);
}

std::shared_ptr<MusicLyricController> lyric_controller(MenuHost& host) {
    return host.music_lyric;
}

QAction* add_track_entry(QMenu* menu, MenuHost& host, bool icons, const QString& text,
                         const char* direction) {
    if (!music_gate()) {
        return nullptr;
    }
    return add_action(
        menu, text, leaf_icon_name(icons, "play"),
        [&host, direction] {
            if (!music_gate()) {
                return;
            }
            const auto controller = lyric_controller(host);
            if (!controller) {
                return;
            }
            start_background("music-menu", [controller, direction] {
                controller->skip_track(QString::fromLatin1(direction));
            });
        },
        true);
}

}  // namespace

void open_music_player(MenuHost& host, const std::string& player_key) {
    if (!music_gate()) {
        return;
    }
    const auto players = menu_services().music_players;
    if (!players) {
        return;
    }
    const QString label = player_label_of(player_key);
    const QString manual_path = manual_path_of(host, player_key);
    const double poll_seconds = menu_services().player_session_poll_seconds;
    MenuNoticeBridge* bridge =
        MenuNoticeBridge::create(host.show_bubble, QStringLiteral("播放器提示气泡展示失败"));
    start_background("music-launch", [=] {
        try {
            launch_player(players, player_key, manual_path, label, bridge, poll_seconds);
        } catch (const std::exception& error) {
            log::warning(std::string("打开播放器失败：") + error.what());
        }
        bridge->post_done();
    });
}

QAction* add_music_pause(QMenu* menu, MenuHost&, bool icons) {
    if (!music_gate()) {
        return nullptr;
    }
    return add_action(
        menu, QStringLiteral("让人家歇一会儿嘛（暂停 / 播放）"), leaf_icon_name(icons, "pause"),
        [] {
            if (!music_gate()) {
                return;
            }
            // The media session call can block for seconds: never on the
            // GUI thread.
            if (const auto players = menu_services().music_players) {
                start_background("music-menu", [players] { players->toggle_play_pause(); });
            }
        },
        true);
}

QAction* add_music_next(QMenu* menu, MenuHost& host, bool icons) {
    return add_track_entry(menu, host, icons, QStringLiteral("给主人换一首（切歌）"), "next");
}

QAction* add_music_prev(QMenu* menu, MenuHost& host, bool icons) {
    return add_track_entry(menu, host, icons, QStringLiteral("人家想再听刚才那首（上一首）"),
                           "previous");
}

bool music_mode_active(MenuHost& host) {
    if (const auto controller = lyric_controller(host)) {
        return controller->music_mode_active();
    }
    return config::is_truthy(host.cfg().get("music_lyric_enabled", false));
}

void set_music_mode(MenuHost& host, bool on) {
    if (!music_gate()) {
        return;
    }
    auto controller = lyric_controller(host);
    if (!controller && host.install_music_lyric) {
        controller = host.install_music_lyric();
        if (controller && !host.music_lyric) {
            host.music_lyric = controller;
        }
    }
    if (controller) {
        controller->set_music_mode_enabled(on);
    }
}

bool music_align_ready(MenuHost& host) {
    const auto controller = lyric_controller(host);
    return controller && controller->align_available();
}

QAction* add_music_quit(QMenu* menu, MenuHost& host, bool icons) {
    if (!music_gate()) {
        return nullptr;
    }
    QAction* action = add_action(menu, QStringLiteral("人家今天不唱了（退出音乐模式）"),
                                 leaf_icon_name(icons, "stop"));
    action->setCheckable(true);
    action->setChecked(!music_mode_active(host));
    QObject::connect(action, &QAction::toggled, action,
                     [&host](bool checked) { set_music_mode(host, !checked); });
    return action;
}

QMenu* add_music_lyric_align(QMenu* menu, MenuHost& host, bool icons) {
    if (!music_gate()) {
        return nullptr;
    }
    QMenu* submenu = add_submenu(menu, QStringLiteral("歌词对齐"), leaf_icon_name(icons, "play"));
    using Step = std::function<void(MusicLyricController&)>;
    const std::pair<const char*, Step> steps[] = {
        {"回到开头（现在这句算开头）", [](MusicLyricController& c) { c.resync_to_start(); }},
        {"上一句", [](MusicLyricController& c) { c.resync_to_line(-1); }},
        {"下一句", [](MusicLyricController& c) { c.resync_to_line(1); }},
        {"后退 5 秒", [](MusicLyricController& c) { c.nudge(-5.0); }},
        {"前进 5 秒", [](MusicLyricController& c) { c.nudge(5.0); }},
    };
    for (const auto& [label, step] : steps) {
        // Only the lyric clock moves: this stays on the GUI thread.
        add_action(
            submenu, QString::fromUtf8(label), leaf_icon_name(icons, "play"),
            [&host, step] {
                if (!music_gate()) {
                    return;
                }
                if (const auto controller = lyric_controller(host)) {
                    step(*controller);
                }
            },
            true);
    }
    if (!music_align_ready(host)) {
        submenu->menuAction()->setEnabled(false);
        submenu->menuAction()->setToolTip(QString::fromUtf8(MUSIC_ALIGN_DISABLED_REASON));
    }
    return submenu;
}

QAction* add_music_open_netease(QMenu* menu, MenuHost& host, bool) {
    return add_player_entry(menu, host, "netease");
}

QAction* add_music_open_qqmusic(QMenu* menu, MenuHost& host, bool) {
    return add_player_entry(menu, host, "qqmusic");
}

QAction* add_music_open_kugou(QMenu* menu, MenuHost& host, bool) {
    return add_player_entry(menu, host, "kugou");
}

QAction* add_music_open_soda(QMenu* menu, MenuHost& host, bool) {
    return add_player_entry(menu, host, "soda");
}

bool memory_trim_supported() {
    const auto& port = menu_services().memory_trim;
    return port && port->supported();
}

QAction* add_memory_trim(QMenu* menu, MenuHost& host, bool icons) {
    if (!menu_feature_active("system_tools") || !memory_trim_supported()) {
        return nullptr;
    }
    return add_action(
        menu, QStringLiteral("回收内存"), leaf_icon_name(icons, "clear"),
        [&host] { trigger_memory_trim(host); }, true);
}

void trigger_memory_trim(MenuHost& host) {
    if (!menu_feature_active("system_tools")) {
        log::info("系统工具模块未激活，忽略「回收内存」请求");
        return;
    }
    const std::shared_ptr<MemoryTrimPort> port = menu_services().memory_trim;
    if (!port) {
        return;
    }
    const Json min_size = host.cfg().get("mem_min_size_mb", 50.0);
    const bool skip_foreground = config::is_truthy(host.cfg().get("mem_skip_foreground", true));
    MenuNoticeBridge* bridge = MenuNoticeBridge::create(host.show_bubble, "回收内存结果气泡失败");
    try {
        port->run(min_size, skip_foreground, [bridge](const QString& text) {
            if (!text.isEmpty()) {
                bridge->post_notice(text);
            }
            bridge->post_done();
        });
    } catch (const std::exception& error) {
        // No pass started, so no answer will come to release the bridge.
        log::error(std::string("回收内存失败: ") + error.what());
        bridge->post_done();
    }
}

}  // namespace pet::menu
