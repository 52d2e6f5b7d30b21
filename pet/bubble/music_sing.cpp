#include "pet/bubble/music_sing.h"

#include <limits>

#include "pet/base/config_value_rules.h"

namespace pet::bubble {

namespace {

void stop_singing(MusicSingState& state) {
    state.active = false;
    state.silent_since.reset();
}

}  // namespace

void start_music_sing_polling(MusicSingHost& host) {
    if (!host.music_feature_active() || !host.music_sing_enabled()) {
        return;
    }
    host.start_music_sing_timer(MUSIC_SING_POLL_MS);
    if (host.is_visible()) {
        // Singing starts without waiting a full interval.
        host.check_music_sing_soon();
    }
}

void check_music_sing(MusicSingHost& host) {
    MusicSingState& state = host.music_sing_state();
    if (!host.music_feature_active()) {
        stop_singing(state);
        return;
    }
    if (!host.is_visible()) {
        return;
    }
    if (!host.music_sing_enabled() || host.instrumental_playing()) {
        stop_singing(state);
        return;
    }
    const json::Json browser = host.config_value("music_browser_media_enabled", json::Json());
    if (!browser.is_null()) {
        host.set_browser_media_enabled(config::bool_or_default(browser, false));
    }
    const bool playing = host.is_music_playing();
    if (state.active) {
        const double now = host.monotonic_seconds();
        if (playing) {
            state.silent_since.reset();
        } else if (!state.silent_since) {
            state.silent_since = now;
        } else if (now - *state.silent_since >= music_sing_grace_seconds(host)) {
            stop_singing(state);
        }
        return;
    }
    if (host.dragging() || host.one_shot_playing() || !playing) {
        return;
    }
    state.active = true;
    state.silent_since.reset();
    host.switch_animation(QString::fromUtf8(SING_ANIM.data(), qsizetype(SING_ANIM.size())));
}

double music_sing_grace_seconds(const MusicSingHost& host) {
    return config::float_or_default(
        host.config_value("music_sing_grace_seconds", json::Json(MUSIC_SING_GRACE_SECONDS)),
        MUSIC_SING_GRACE_SECONDS, MUSIC_SING_MIN_GRACE_SECONDS,
        std::numeric_limits<double>::infinity());
}

}  // namespace pet::bubble
