// The process's one player of short sound effects (clicks and collisions)
// over Qt Multimedia. A machine without an audio output plays nothing: the
// first refused sound leaves one line in the log and the pets behave the
// same.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

#include "pet/overlay/sprite_sounds.h"

class QSoundEffect;

namespace pet::app {

class EffectPlayer final : public overlay::SoundEffects {
  public:
    EffectPlayer();
    ~EffectPlayer() override;
    EffectPlayer(const EffectPlayer&) = delete;
    EffectPlayer& operator=(const EffectPlayer&) = delete;

    QStringList click_sound_candidates(const json::Json& pack, const QString& data_dir) override;
    std::optional<std::pair<QString, QString>> click_sound_pair(const json::Json& pack,
                                                                const QString& data_dir) override;
    bool play_sound(const QString& path, double volume) override;
    void warm_click_sound_effects(const json::Json& pack, const QString& data_dir,
                                  int limit) override;

  private:
    // Loaded effects by file; a pack of many files keeps only the last few.
    static constexpr int LOADED_LIMIT = 8;

    void note_silent(const QString& why);
    QSoundEffect* effect_for(const QString& path);

    QHash<QString, QSoundEffect*> loaded_;
    QStringList order_;
    bool silence_logged_ = false;
};

}  // namespace pet::app
