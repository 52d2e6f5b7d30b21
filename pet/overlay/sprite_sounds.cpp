#include "pet/overlay/sprite_sounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/base/program_assets.h"

namespace pet::overlay {

namespace {

const json::Json& default_pack() {
    static const json::Json pack = {{"kind", "builtin"}, {"id", "default"}};
    return pack;
}

QString text_field(const json::Json& pack, const char* key) {
    if (!pack.is_object()) {
        return {};
    }
    const auto found = pack.find(key);
    return found == pack.end() ? QString()
                               : QString::fromStdString(config::value_as_text(*found)).trimmed();
}

QString expand_home(const QString& path) {
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

// A snapshot of the pack's content: a pack edited in place is another key.
std::string pack_key(const json::Json& pack) {
    if (!pack.is_object()) {
        return pack.dump();
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto it = pack.begin(); it != pack.end(); ++it) {
        pairs.emplace_back(it.key(), config::value_as_text(it.value()));
    }
    std::sort(pairs.begin(), pairs.end());
    std::string key;
    for (const auto& [name, value] : pairs) {
        key += name + '\x1f' + value + '\x1e';
    }
    return key;
}

}  // namespace

QString builtin_click_sound() {
    return QString::fromStdString((program_assets_dir() / "sounds" / "click.wav").string());
}

QStringList builtin_duck_sounds() {
    const std::filesystem::path dir = program_assets_dir() / "sounds" / "duck";
    return {QString::fromStdString((dir / "ya1.wav").string()),
            QString::fromStdString((dir / "ya2.wav").string())};
}

bool is_supported_audio_file(const QString& path) {
    static const QStringList suffixes = {"wav", "mp3", "ogg", "flac", "m4a", "aac", "opus"};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

QStringList resolve_click_sound_candidates(const json::Json& pack, const QString& data_dir) {
    const json::Json& used = pack.is_object() && !pack.empty() ? pack : default_pack();
    const QString kind = text_field(used, "kind");
    const QString id = text_field(used, "id");
    const QString path = expand_home(text_field(used, "path"));
    QStringList files;
    if (kind == QLatin1String("builtin") && id == QLatin1String("default")) {
        const QString own = QDir(data_dir).filePath(QStringLiteral("sounds/click.wav"));
        if (!data_dir.isEmpty() && QFileInfo(own).isFile()) {
            files.append(own);
        }
        if (QFileInfo(builtin_click_sound()).isFile()) {
            files.append(builtin_click_sound());
        }
    } else if (kind == QLatin1String("builtin") && id == QLatin1String("duck")) {
        for (const QString& file : builtin_duck_sounds()) {
            if (QFileInfo(file).isFile()) {
                files.append(file);
            }
        }
    } else if (kind == QLatin1String("file")) {
        if (!path.isEmpty() && QFileInfo(path).isFile() && is_supported_audio_file(path)) {
            files.append(path);
        }
    } else if (kind == QLatin1String("folder") && !path.isEmpty()) {
        const QDir folder(path);
        const QFileInfoList entries =
            folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& entry : entries) {
            if (is_supported_audio_file(entry.fileName())) {
                files.append(entry.absoluteFilePath());
                if (files.size() >= CLICK_SOUND_FOLDER_LIMIT) {
                    break;
                }
            }
        }
    }
    return files;
}

std::optional<std::pair<QString, QString>> resolve_click_sound_pair(const json::Json& pack,
                                                                    const QString& data_dir) {
    (void)data_dir;
    if (text_field(pack, "kind") != QLatin1String("builtin") ||
        text_field(pack, "id") != QLatin1String("duck")) {
        return std::nullopt;
    }
    // Shipped as plain WAV, so the files are their own decoded copies.
    const QStringList files = builtin_duck_sounds();
    if (!QFileInfo(files[0]).isFile() || !QFileInfo(files[1]).isFile()) {
        return std::nullopt;
    }
    return std::pair{files[0], files[1]};
}

bool sound_switch(const SettingReader& cfg, const char* key) {
    try {
        return config::is_truthy(cfg(key, json::Json(true)));
    } catch (const std::exception&) {
        return true;
    }
}

double sound_volume(const SettingReader& cfg, const char* key) {
    try {
        return config::float_or_default(cfg(key, json::Json(SpriteSoundPlayer::VOLUME_DEFAULT)),
                                        SpriteSoundPlayer::VOLUME_DEFAULT, 0.0, 1.0);
    } catch (const std::exception&) {
        return SpriteSoundPlayer::VOLUME_DEFAULT;
    }
}

SpriteSoundPlayer::SpriteSoundPlayer(SoundEffects& effects, Options options)
    : effects_(effects), options_(std::move(options)), context_(std::make_unique<QObject>()) {
    if (!options_.clock) {
        options_.clock = pet::monotonic_seconds;
    }
    if (!options_.random) {
        own_random_ = std::make_unique<StdRandomSource>();
        options_.random = own_random_.get();
    }
    if (!options_.config) {
        options_.config = [](std::string_view, const json::Json& fallback) { return fallback; };
    }
}

SpriteSoundPlayer::~SpriteSoundPlayer() = default;

SettingReader SpriteSoundPlayer::cfg_for(sprite::PetSprite* sprite) const {
    if (!sprite || !options_.config_for) {
        return options_.config;
    }
    try {
        if (std::optional<SettingReader> own = options_.config_for(*sprite); own && *own) {
            return *own;
        }
    } catch (const std::exception&) {
        log::debug("sprite_sound: 宠物配置查找失败");
    }
    return options_.config;
}

void SpriteSoundPlayer::on_click(sprite::PetSprite* sprite) {
    // The window-level feedback does not know the pet; the shell's click
    // handler plays the pet's own sound within the same click.
    if (!sprite && options_.config_for) {
        return;
    }
    play("click_sound_volume", "click_sound_enabled", cfg_for(sprite));
}

void SpriteSoundPlayer::on_collision(const sprite::CollisionEvent& event, sprite::PetSprite* sprite,
                                     sprite::SpriteCollisionWorld* world) {
    if (event.j < hit_floor(event, world)) {
        return;
    }
    if (!sprite && options_.sprite_for_event) {
        try {
            sprite = options_.sprite_for_event(event);
        } catch (const std::exception&) {
            sprite = nullptr;
        }
    }
    play("collision_sound_volume", "collision_sound_enabled", cfg_for(sprite));
}

double SpriteSoundPlayer::hit_floor(const sprite::CollisionEvent& event,
                                    sprite::SpriteCollisionWorld* world) const {
    sprite::SpriteCollisionWorld* used = world ? world : options_.world;
    if (!used) {
        return 0.0;
    }
    const sprite::CollisionTunables& tunables = used->tunables();
    if (used->is_static_member(event.a) || used->is_static_member(event.b)) {
        return tunables.static_hit_min_dv * MIN_MEMBER_MASS;
    }
    return tunables.hit_min_dv;
}

void SpriteSoundPlayer::play(const char* volume_key, const char* gate, const SettingReader& cfg) {
    if (!sound_switch(cfg, gate)) {
        return;
    }
    const double now = options_.clock();
    // One contact of two pets gives several events in a row: one sound.
    if (any_sound_ && now - last_sound_ < THROTTLE_S) {
        return;
    }
    const std::optional<QString> path = resolve_path(gate, cfg);
    if (!path) {
        return;
    }
    any_sound_ = true;
    last_sound_ = now;
    submit(*path, sound_volume(cfg, volume_key), gate, cfg);
}

QString SpriteSoundPlayer::data_dir_of(const SettingReader& cfg) const {
    QString dir = QString::fromStdString(config::value_as_text(cfg("dir", json::Json())));
    if (dir.isEmpty() && !options_.data_dir.isEmpty()) {
        dir = options_.data_dir;
    }
    if (dir.isEmpty()) {
        dir = QString::fromStdString(config::value_as_text(options_.config("dir", json::Json())));
    }
    return dir;
}

std::optional<QString> SpriteSoundPlayer::resolve_path(const char* gate, const SettingReader& cfg) {
    json::Json pack = cfg("click_sound_pack", json::Json());
    if (!pack.is_object() || pack.empty()) {
        pack = default_pack();
    }
    const QString dir = data_dir_of(cfg);
    if (std::string_view(gate) == "collision_sound_enabled") {
        // Never cached: the pair's decoded copy may appear later.
        try {
            if (auto pair = effects_.click_sound_pair(pack, dir)) {
                return pair->first;
            }
        } catch (const std::exception&) {
            log::debug("sprite_sound: 音效对解析失败");
        }
    }
    const QStringList& files = candidates(gate, pack, dir);
    if (files.isEmpty()) {
        return std::nullopt;
    }
    return files[qsizetype(options_.random->pick_index(std::size_t(files.size())))];
}

const QStringList& SpriteSoundPlayer::candidates(const char* gate, const json::Json& pack,
                                                 const QString& dir) {
    auto key = std::make_tuple(std::string(gate), pack_key(pack), dir.toStdString());
    if (auto found = cache_.find(key); found != cache_.end()) {
        return found->second;
    }
    QStringList files;
    try {
        files = effects_.click_sound_candidates(pack, dir);
    } catch (const std::exception&) {
        log::debug("sprite_sound: 音效包解析失败");
    }
    if (cache_.size() >= PATH_CACHE_LIMIT) {
        cache_.clear();
    }
    return cache_.emplace(std::move(key), std::move(files)).first->second;
}

void SpriteSoundPlayer::submit(const QString& path, double volume, const char* gate,
                               SettingReader cfg) {
    if (!options_.defer || QCoreApplication::instance() == nullptr) {
        safe_play(path, volume, gate, cfg);
        return;
    }
    QTimer::singleShot(0, context_.get(), [this, path, volume, gate, cfg = std::move(cfg)] {
        safe_play(path, volume, gate, cfg);
    });
}

void SpriteSoundPlayer::safe_play(const QString& path, double volume, const char* gate,
                                  const SettingReader& cfg) {
    // A switch turned off since the event silences the scheduled sound.
    if (!sound_switch(cfg, gate)) {
        return;
    }
    try {
        effects_.play_sound(path, volume);
    } catch (const std::exception&) {
        log::debug("sprite_sound: 播放音效失败");
    }
}

}  // namespace pet::overlay
