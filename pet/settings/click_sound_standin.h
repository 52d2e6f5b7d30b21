// The port through which the settings window lists what a click-sound pack
// plays, previews it and makes it ready for the pet's next click. The
// program hands the window its sound-effect player; without one the window
// uses this stand-in, which lists nothing and plays nothing.
#pragma once

#include <QtCore/QStringList>

#include "pet/base/json_dialect.h"

namespace pet::settings {

class ClickSoundPort {
  public:
    virtual ~ClickSoundPort() = default;
    // The sound files a pack record stands for (never fails; may be empty).
    virtual QStringList click_sound_candidates(const pet::json::Json& pack,
                                               const QString& data_dir) = 0;
    // Plays an existing file at a volume from 0 to 1; true when submitted.
    virtual bool play_sound(const QString& path, double volume) = 0;
    // Loads the pack's sounds ahead of the next click.
    virtual void warm_click_sound_effects(const pet::json::Json& pack, const QString& data_dir) = 0;
};

class ClickSoundStandIn final : public ClickSoundPort {
  public:
    QStringList click_sound_candidates(const pet::json::Json&, const QString&) override {
        return {};
    }
    bool play_sound(const QString&, double) override { return false; }
    void warm_click_sound_effects(const pet::json::Json&, const QString&) override {}
};

}  // namespace pet::settings
