// Stand-in for the sound-effects subsystem until it is built: the port
// through which the settings window lists what a click-sound pack plays
// and previews it. This stand-in lists nothing and plays nothing.
#pragma once

#include <QtCore/QStringList>

#include "pet/base/json_dialect.h"

namespace pet::settings {

class ClickSoundPort {
  public:
    virtual ~ClickSoundPort() = default;
    // The sound files a pack record stands for (never fails; may be empty).
    virtual QStringList click_sound_candidates(const pet::json::Json& pack,
                                               const QString& data_dir) const = 0;
    // Plays an existing file at a volume from 0 to 1; true when submitted.
    virtual bool play_sound(const QString& path, double volume) = 0;
};

class ClickSoundStandIn final : public ClickSoundPort {
  public:
    QStringList click_sound_candidates(const pet::json::Json&, const QString&) const override {
        return {};
    }
    bool play_sound(const QString&, double) override { return false; }
};

// The port in force: the stand-in until the sound subsystem replaces it.
ClickSoundPort& click_sound_port();

}  // namespace pet::settings
