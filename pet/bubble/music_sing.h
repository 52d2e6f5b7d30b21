// Music-sing: while music plays the pet plays its singing animation, and it
// stops only after the music has been silent for a grace period, so that a
// quiet intro or interlude does not end the singing mid-song. The host
// polls check_music_sing every MUSIC_SING_POLL_MS.
#pragma once

#include <QString>

#include <optional>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet::bubble {

inline constexpr int MUSIC_SING_POLL_MS = 1000;
inline constexpr double MUSIC_SING_GRACE_SECONDS = 6.0;
inline constexpr double MUSIC_SING_MIN_GRACE_SECONDS = 1.0;
inline constexpr std::string_view SING_ANIM = "悠闲哼歌";

struct MusicSingState {
    bool active = false;  // the pet is singing
    std::optional<double> silent_since;
};

class MusicSingHost {
  public:
    virtual ~MusicSingHost() = default;
    virtual MusicSingState& music_sing_state() = 0;
    virtual bool is_visible() const = 0;
    virtual double monotonic_seconds() const = 0;
    // The feature module `music` may run in this process.
    virtual bool music_feature_active() const = 0;
    virtual bool music_sing_enabled() const = 0;
    // The lyric feature reports a track without lyrics.
    virtual bool instrumental_playing() const { return false; }
    virtual bool dragging() const = 0;
    // A one-shot action, click or move animation is playing.
    virtual bool one_shot_playing() const = 0;
    virtual void switch_animation(const QString& name) = 0;
    virtual json::Json config_value(std::string_view key, const json::Json& fallback) const = 0;
    // The music detector.
    virtual void set_browser_media_enabled(bool on) = 0;
    virtual bool is_music_playing() = 0;
    // The repeating poll timer, and one check on the next turn of the event
    // loop.
    virtual void start_music_sing_timer(int interval_ms) = 0;
    virtual void check_music_sing_soon() = 0;
};

void start_music_sing_polling(MusicSingHost& host);
void check_music_sing(MusicSingHost& host);
// At least MUSIC_SING_MIN_GRACE_SECONDS; the default when unreadable.
double music_sing_grace_seconds(const MusicSingHost& host);

}  // namespace pet::bubble
