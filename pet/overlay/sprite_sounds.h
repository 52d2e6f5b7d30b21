// The click and collision sounds of the overlay's pets. One player serves
// every pet and window; each sound follows the settings of the pet that
// caused it (switch, volume, sound pack), read afresh at every sound. Every
// failure ends in silence: a sound never disturbs a click, a drag or the
// simulation.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "pet/base/json_dialect.h"
#include "pet/base/random_source.h"
#include "pet/sprite/slingshot_controller.h"
#include "pet/sprite/sprite_collision_world.h"

namespace pet::overlay {

// The process's one effect player and its sound packs.
class SoundEffects {
  public:
    virtual ~SoundEffects() = default;
    // The files a pack (`kind`, `id`, `path`) stands for; never fails.
    virtual QStringList click_sound_candidates(const json::Json& pack, const QString& data_dir) = 0;
    // The press and release files of a pack that has a pair.
    virtual std::optional<std::pair<QString, QString>> click_sound_pair(const json::Json& pack,
                                                                        const QString& data_dir) {
        (void)pack;
        (void)data_dir;
        return std::nullopt;
    }
    // Submits a short sound at a volume 0..1; true when submitted. May
    // block while the sound starts.
    virtual bool play_sound(const QString& path, double volume) = 0;
    // Loads up to `limit` of a pack's sounds so that the first click does
    // not wait for them; silent when audio is unavailable.
    virtual void warm_click_sound_effects(const json::Json& pack, const QString& data_dir,
                                          int limit) {
        (void)pack;
        (void)data_dir;
        (void)limit;
    }
};

// Where nothing can play.
class SilentSoundEffects final : public SoundEffects {
  public:
    QStringList click_sound_candidates(const json::Json&, const QString&) override { return {}; }
    bool play_sound(const QString&, double) override { return false; }
};

inline constexpr int CLICK_SOUND_FOLDER_LIMIT = 128;
inline constexpr int CLICK_SOUND_WARM_LIMIT = 8;

// The built-in click shipped with the program.
QString builtin_click_sound();
// The built-in duck pack's press and release sounds, in that order.
QStringList builtin_duck_sounds();
// ".wav", ".mp3", ".ogg", ".flac", ".m4a", ".aac", ".opus".
bool is_supported_audio_file(const QString& path);
// The candidate files of a pack on disk: built-in "default" is the data
// folder's sounds/click.wav when present, then the built-in click;
// built-in "duck" its two sounds; "file"
// the file when it exists with an audio suffix; "folder" its audio files by
// name, at most CLICK_SOUND_FOLDER_LIMIT; anything else nothing.
QStringList resolve_click_sound_candidates(const json::Json& pack, const QString& data_dir);
// The press and release pair of the built-in duck pack; nothing for other
// packs or when a file is missing.
std::optional<std::pair<QString, QString>> resolve_click_sound_pair(const json::Json& pack,
                                                                    const QString& data_dir);

class SpriteSoundPlayer {
  public:
    static constexpr double THROTTLE_S = 0.08;
    static constexpr std::size_t PATH_CACHE_LIMIT = 16;
    static constexpr double VOLUME_DEFAULT = 0.7;
    static constexpr double MIN_MEMBER_MASS = 0.5;

    using ConfigFor = std::function<std::optional<SettingReader>(sprite::PetSprite&)>;
    using SpriteForEvent = std::function<sprite::PetSprite*(const sprite::CollisionEvent&)>;
    using Clock = std::function<double()>;

    struct Options {
        // The main configuration; "dir" names the data folder.
        SettingReader config;
        QString data_dir;
        // The main host's world, for a collision given none.
        sprite::SpriteCollisionWorld* world = nullptr;
        // Monotonic seconds by default.
        Clock clock;
        ConfigFor config_for;
        SpriteForEvent sprite_for_event;
        // The pick among a pack's files; a process-wide source by default.
        RandomSource* random = nullptr;
        // Plays on the next turn of the event loop when an application
        // exists, so the player's start-up cost stays out of the tick.
        bool defer = true;
    };

    SpriteSoundPlayer(SoundEffects& effects, Options options);
    ~SpriteSoundPlayer();
    SpriteSoundPlayer(const SpriteSoundPlayer&) = delete;
    SpriteSoundPlayer& operator=(const SpriteSoundPlayer&) = delete;

    void on_click(sprite::PetSprite* sprite);
    void on_collision(const sprite::CollisionEvent& event, sprite::PetSprite* sprite = nullptr,
                      sprite::SpriteCollisionWorld* world = nullptr);

    // In impulse units: a hit against a static member (the island) is heard
    // from a lower strength than one between two pets.
    double hit_floor(const sprite::CollisionEvent& event,
                     sprite::SpriteCollisionWorld* world) const;

  private:
    SettingReader cfg_for(sprite::PetSprite* sprite) const;
    void play(const char* volume_key, const char* gate, const SettingReader& cfg);
    std::optional<QString> resolve_path(const char* gate, const SettingReader& cfg);
    const QStringList& candidates(const char* gate, const json::Json& pack, const QString& dir);
    void submit(const QString& path, double volume, const char* gate, SettingReader cfg);
    void safe_play(const QString& path, double volume, const char* gate, const SettingReader& cfg);
    QString data_dir_of(const SettingReader& cfg) const;

    SoundEffects& effects_;
    Options options_;
    double last_sound_ = 0.0;
    bool any_sound_ = false;
    std::map<std::tuple<std::string, std::string, std::string>, QStringList> cache_;
    std::unique_ptr<StdRandomSource> own_random_;
    // Deferred plays are dropped with the player.
    std::unique_ptr<QObject> context_;
};

// A value read as a switch: true when missing.
bool sound_switch(const SettingReader& cfg, const char* key);
// The volume 0..1 of a key: 0.7 when missing or unreadable; 0 stays 0.
double sound_volume(const SettingReader& cfg, const char* key);

}  // namespace pet::overlay
