// The pet sings along with a fake MPRIS player: singing starts when the
// player plays and ends a grace period after it paused.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

#include "pet/bubble/music_sing.h"
#include "pet/music/mpris_music_detector.h"
#include "tests/music/fake_media_player.h"
#include "tests/support/private_session_bus.h"

namespace pet::music {
namespace {

using bubble::MusicSingState;
using pet::testing::PrivateSessionBus;

constexpr int BOUND_MS = 30000;

// A pet that is idle and visible, with a clock that moves one second per
// poll and the real detector.
class SingingPet final : public bubble::MusicSingHost {
  public:
    explicit SingingPet(MusicDetector& detector) : detector_(detector) {}
    MusicSingState& music_sing_state() override { return state; }
    bool is_visible() const override { return true; }
    double monotonic_seconds() const override { return now; }
    bool music_feature_active() const override { return true; }
    bool music_sing_enabled() const override { return true; }
    bool dragging() const override { return false; }
    bool one_shot_playing() const override { return false; }
    void switch_animation(const QString& name) override { animations.append(name); }
    json::Json config_value(std::string_view, const json::Json& fallback) const override {
        return fallback;
    }
    void set_browser_media_enabled(bool on) override { detector_.set_browser_media_enabled(on); }
    bool is_music_playing() override { return detector_.is_music_playing(); }
    void start_music_sing_timer(int) override {}
    void check_music_sing_soon() override {}

    // Polls a second apart until `done`, letting the bus answer between.
    bool poll_until(const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < BOUND_MS) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            now += 1.0;
            bubble::check_music_sing(*this);
        }
        return done();
    }

    MusicSingState state;
    double now = 100.0;
    QStringList animations;

  private:
    MusicDetector& detector_;
};

TEST(MusicSingDetection, ThePetSingsWhileThePlayerPlaysAndStopsAfterTheGrace) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    MprisMusicDetector detector(bus.connect(QStringLiteral("detector")));
    FakeMediaPlayer player(bus.connect(QStringLiteral("player")), QStringLiteral("fakeplayer"));
    ASSERT_TRUE(player.publish());
    SingingPet pet(detector);

    player.status = QStringLiteral("Playing");
    ASSERT_TRUE(pet.poll_until([&] { return pet.state.active; }));
    EXPECT_EQ(pet.animations, QStringList{QString::fromUtf8(bubble::SING_ANIM.data())});

    player.status = QStringLiteral("Paused");
    ASSERT_TRUE(pet.poll_until([&] { return pet.state.silent_since.has_value(); }));
    const double silent_from = *pet.state.silent_since;
    pet.now = silent_from + 5.9;
    bubble::check_music_sing(pet);
    EXPECT_TRUE(pet.state.active) << "still within the grace period";
    pet.now = silent_from + 6.0;
    bubble::check_music_sing(pet);
    EXPECT_FALSE(pet.state.active);

    player.status = QStringLiteral("Playing");
    ASSERT_TRUE(pet.poll_until([&] { return pet.state.active; }));
    EXPECT_EQ(pet.animations.size(), 2);
}

}  // namespace
}  // namespace pet::music
