#include "pet/menu/menu_service_stand_ins.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QUrl>

#include "pet/base/logging.h"
#include "pet/menu/external_opener.h"
#include "pet/music/music_players.h"

namespace pet::menu {

void QuietModeStandIn::start(int minutes) {
    log::info("免打扰尚未接入，忽略 " + std::to_string(minutes) + " 分钟的免打扰");
}

bool AutostartStandIn::set_enabled(bool on) {
    log::info(on ? "开机自启尚未接入，无法登记自启项" : "开机自启尚未接入，无法移除自启项");
    return false;
}

namespace {

bool known_player(const std::string& key) {
    for (const music::MusicPlayer& player : music::PLAYERS) {
        if (player.key == key) {
            return true;
        }
    }
    return false;
}

bool existing_file(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

}  // namespace

MusicPlayerPort::Lookup MusicPlayerStandIn::cached_player(const std::string& key,
                                                          const QString& manual_path) {
    if (!known_player(key)) {
        return Lookup::NotFound;
    }
    return existing_file(manual_path) ? Lookup::Found : Lookup::NotFound;
}

QString MusicPlayerStandIn::find_player(const std::string& key, const QString& manual_path) {
    return known_player(key) && existing_file(manual_path)
               ? QFileInfo(manual_path).absoluteFilePath()
               : QString();
}

bool MusicPlayerStandIn::toggle_play_pause() {
    log::info("系统媒体会话尚未接入，忽略暂停 / 播放");
    return false;
}

bool MusicPlayerStandIn::start_player(const QString& program) {
    return QProcess::startDetached(program, {});
}

QStringList CharacterCatalogStandIn::available_characters() {
    return {QStringLiteral("vurodadu")};
}

void MemoryTrimStandIn::run(const pet::json::Json&, bool,
                            std::function<void(const QString& text)> on_text) {
    log::info("回收内存服务未接入，忽略请求");
    on_text(QString());
}

MenuServices stand_in_menu_services() {
    MenuServices services;
    services.is_active = [](std::string_view) { return true; };
    services.quiet = std::make_shared<QuietModeStandIn>();
    services.autostart = std::make_shared<AutostartStandIn>();
    services.music_players = std::make_shared<MusicPlayerStandIn>();
    services.characters = std::make_shared<CharacterCatalogStandIn>();
    services.memory_trim = std::make_shared<MemoryTrimStandIn>();
    services.open_url = [](const QString& url) { return external_opener().open_url(QUrl(url)); };
    return services;
}

}  // namespace pet::menu
