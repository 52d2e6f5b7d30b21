// Music-sing over a fake host with a settable clock and detector: the
// grace period, what holds singing back, and the polling start.
#include <gtest/gtest.h>

#include <map>

#include "pet/bubble/music_sing.h"

namespace pet::bubble {
namespace {

using json::Json;

class FakeMusicHost final : public MusicSingHost {
  public:
    MusicSingState& music_sing_state() override { return state; }
    bool is_visible() const override { return visible; }
    double monotonic_seconds() const override { return now; }
    bool music_feature_active() const override { return feature; }
    bool music_sing_enabled() const override { return enabled; }
    bool instrumental_playing() const override { return instrumental; }
    bool dragging() const override { return drag; }
    bool one_shot_playing() const override { return one_shot; }
    void switch_animation(const QString& name) override { switched.append(name); }
    Json config_value(std::string_view key, const Json& fallback) const override {
        const auto found = config.find(std::string(key));
        return found == config.end() ? fallback : found->second;
    }
    void set_browser_media_enabled(bool on) override { browser = on; }
    bool is_music_playing() override { return playing; }
    void start_music_sing_timer(int interval_ms) override { timer_ms = interval_ms; }
    void check_music_sing_soon() override { ++soon; }

    // One poll a second later.
    void poll() {
        now += 1.0;
        check_music_sing(*this);
    }

    MusicSingState state;
    bool visible = true, feature = true, enabled = true, instrumental = false;
    bool drag = false, one_shot = false, playing = false, browser = false;
    double now = 50.0;
    QStringList switched;
    std::map<std::string, Json> config;
    int timer_ms = 0;
    int soon = 0;
};

TEST(MusicSing, SingingEndsOnlyAfterTheGracePeriodOfSilence) {
    FakeMusicHost host;
    host.playing = true;
    host.poll();
    ASSERT_TRUE(host.state.active);
    EXPECT_EQ(host.switched, QStringList{"悠闲哼歌"});

    host.playing = false;
    host.poll();  // the silence starts here
    ASSERT_EQ(host.state.silent_since, host.now);
    const double silent_from = host.now;
    host.now = silent_from + 5.9;
    check_music_sing(host);
    EXPECT_TRUE(host.state.active);

    host.playing = true;  // back before the grace ran out: the count begins anew
    host.poll();
    EXPECT_FALSE(host.state.silent_since);
    host.playing = false;
    host.poll();
    const double again = host.now;
    host.now = again + 6.0;
    check_music_sing(host);
    EXPECT_FALSE(host.state.active);
    EXPECT_FALSE(host.state.silent_since);
    EXPECT_EQ(host.switched.size(), 1);
}

TEST(MusicSing, ADragOrAOneShotHoldsTheStartBack) {
    FakeMusicHost host;
    host.playing = true;
    host.drag = true;
    host.poll();
    EXPECT_FALSE(host.state.active);
    host.drag = false;
    host.one_shot = true;
    host.poll();
    EXPECT_FALSE(host.state.active);
    host.one_shot = false;
    host.poll();
    EXPECT_TRUE(host.state.active);
}

TEST(MusicSing, SwitchedOffInactiveOrInstrumentalClearsAndHiddenFreezes) {
    struct Case {
        const char* name;
        void (*change)(FakeMusicHost&);
        bool still_singing;
    };
    const Case cases[] = {
        {"switched off", [](FakeMusicHost& h) { h.enabled = false; }, false},
        {"module inactive", [](FakeMusicHost& h) { h.feature = false; }, false},
        {"instrumental", [](FakeMusicHost& h) { h.instrumental = true; }, false},
        {"hidden", [](FakeMusicHost& h) { h.visible = false; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMusicHost host;
        host.playing = true;
        host.poll();
        host.playing = false;
        host.poll();
        c.change(host);
        host.now += 100.0;
        check_music_sing(host);
        EXPECT_EQ(host.state.active, c.still_singing);
        EXPECT_EQ(host.state.silent_since.has_value(), c.still_singing);
    }
}

TEST(MusicSing, GraceAndBrowserSwitchComeFromTheConfiguration) {
    FakeMusicHost host;
    const std::pair<Json, double> graces[] = {
        {Json(0.2), 1.0}, {Json("x"), 6.0}, {Json(12.5), 12.5}, {Json(nullptr), 6.0}};
    for (const auto& [value, expected] : graces) {
        host.config["music_sing_grace_seconds"] = value;
        EXPECT_DOUBLE_EQ(music_sing_grace_seconds(host), expected) << value.dump();
    }
    host.config["music_browser_media_enabled"] = true;
    host.poll();
    EXPECT_TRUE(host.browser);
}

TEST(MusicSing, PollingStartsOnlyWhenSwitchedOnAndChecksAtOnceWhenVisible) {
    FakeMusicHost host;
    host.enabled = false;
    start_music_sing_polling(host);
    EXPECT_EQ(host.timer_ms, 0);
    host.enabled = true;
    start_music_sing_polling(host);
    EXPECT_EQ(host.timer_ms, 1000);
    EXPECT_EQ(host.soon, 1);
    host.visible = false;
    start_music_sing_polling(host);
    EXPECT_EQ(host.soon, 1);
}

}  // namespace
}  // namespace pet::bubble
