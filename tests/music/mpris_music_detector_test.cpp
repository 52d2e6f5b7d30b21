// Music detection against fake MPRIS players on a private session bus.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

#include "pet/music/mpris_music_detector.h"
#include "tests/music/fake_media_player.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/process_events_until.h"

namespace pet::music {
namespace {

using pet::testing::PrivateSessionBus;

// Bus round trips on a loaded machine, under a sanitizer too.
constexpr int BOUND_MS = 30000;

bool wait_until(const std::function<bool()>& done) {
    return pet::testing::process_events_until(done, BOUND_MS);
}

// The answer of one whole refresh started now.
bool settled_answer(MprisMusicDetector& detector) {
    QSignalSpy answers(&detector, &MprisMusicDetector::refreshed);
    detector.refresh();
    EXPECT_TRUE(wait_until([&] { return answers.count() > 0; })) << "no answer from the bus";
    // A refresh already running when this one was asked may answer first.
    const int seen = int(answers.count());
    detector.refresh();
    EXPECT_TRUE(wait_until([&] { return answers.count() > seen; })) << "no answer from the bus";
    return answers.last().at(0).toBool();
}

TEST(MprisMusicDetector, APlayingPlayerIsMusicAndAPausedOrGoneOneIsNot) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    MprisMusicDetector detector(bus.connect(QStringLiteral("detector")));
    EXPECT_FALSE(settled_answer(detector)) << "no player at all";

    FakeMediaPlayer player(bus.connect(QStringLiteral("player")), QStringLiteral("fakeplayer"));
    ASSERT_TRUE(player.publish());
    EXPECT_FALSE(settled_answer(detector)) << "stopped";
    player.status = QStringLiteral("Playing");
    EXPECT_TRUE(wait_until([&] { return detector.is_music_playing(); }));
    player.status = QStringLiteral("Paused");
    EXPECT_TRUE(wait_until([&] { return !detector.is_music_playing(); }));
    player.status = QStringLiteral("Playing");
    EXPECT_TRUE(settled_answer(detector));
    player.withdraw();
    EXPECT_FALSE(settled_answer(detector)) << "the player left the bus";
}

TEST(MprisMusicDetector, ABrowserCountsOnlyWithBrowserMediaOn) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    MprisMusicDetector detector(bus.connect(QStringLiteral("detector")));
    FakeMediaPlayer browser(bus.connect(QStringLiteral("browser")),
                            QStringLiteral("firefox.instance_1_42"));
    browser.status = QStringLiteral("Playing");
    ASSERT_TRUE(browser.publish());
    EXPECT_FALSE(settled_answer(detector));
    detector.set_browser_media_enabled(true);
    EXPECT_TRUE(settled_answer(detector));

    EXPECT_TRUE(is_browser_player("org.mpris.MediaPlayer2.chromium.instance7"));
    EXPECT_FALSE(is_browser_player("org.mpris.MediaPlayer2.spotify"));
}

TEST(MprisMusicDetector, WithoutABusItIsNeverMusic) {
    MprisMusicDetector detector(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_FALSE(detector.is_music_playing());
}

}  // namespace
}  // namespace pet::music
