#include "pet/app/effect_player.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <algorithm>

#include "pet/base/logging.h"

namespace pet::app {

EffectPlayer::EffectPlayer() = default;

EffectPlayer::~EffectPlayer() {
    qDeleteAll(loaded_);
}

QStringList EffectPlayer::click_sound_candidates(const json::Json& pack, const QString& data_dir) {
    return overlay::resolve_click_sound_candidates(pack, data_dir);
}

std::optional<std::pair<QString, QString>> EffectPlayer::click_sound_pair(const json::Json& pack,
                                                                          const QString& data_dir) {
    return overlay::resolve_click_sound_pair(pack, data_dir);
}

void EffectPlayer::note_silent(const QString& why) {
    if (!silence_logged_) {
        silence_logged_ = true;
        log::info(QStringLiteral("音效: %1，点击与碰撞静音").arg(why).toStdString());
    }
}

bool EffectPlayer::play_sound(const QString& path, double volume) {
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        note_silent(QStringLiteral("没有音频输出设备"));
        return false;
    }
    QSoundEffect* effect = effect_for(path);
    if (effect->status() == QSoundEffect::Error) {
        note_silent(QStringLiteral("无法播放 %1").arg(path));
        return false;
    }
    effect->setVolume(float(std::clamp(volume, 0.0, 1.0)));
    effect->play();
    return true;
}

QSoundEffect* EffectPlayer::effect_for(const QString& path) {
    QSoundEffect* effect = loaded_.value(path);
    if (effect == nullptr) {
        if (order_.size() >= LOADED_LIMIT) {
            delete loaded_.take(order_.takeFirst());
        }
        effect = new QSoundEffect();
        effect->setSource(QUrl::fromLocalFile(path));
        loaded_.insert(path, effect);
        order_.append(path);
    }
    return effect;
}

void EffectPlayer::warm_click_sound_effects(const json::Json& pack, const QString& data_dir,
                                            int limit) {
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        note_silent(QStringLiteral("没有音频输出设备"));
        return;
    }
    // The pair comes first: a collision plays its press sound.
    QStringList files;
    if (const auto pair = click_sound_pair(pack, data_dir)) {
        files << pair->first << pair->second;
    }
    for (const QString& file : click_sound_candidates(pack, data_dir)) {
        if (!files.contains(file)) {
            files.append(file);
        }
    }
    const int count = std::min<int>(std::min(limit, LOADED_LIMIT), int(files.size()));
    for (int i = 0; i < count; ++i) {
        if (QFileInfo(files[i]).isFile()) {
            effect_for(files[i]);
        }
    }
}

}  // namespace pet::app
