// Self-talk and click lines over a fake host with a scripted random source
// and a settable clock.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "pet/bubble/click_lines.h"
#include "pet/bubble/self_talk.h"
#include "tests/bubble/fake_pet_host.h"

namespace pet::bubble {
namespace {

using json::Json;
using testing::alert;
using testing::FakeHost;

const QStringList DEFAULT_LINES = {"好女孩……", "好模型……", "vaz……", "今天也要认真工作呀。",
                                   "再陪你一会儿。"};

TEST(SelfTalk, TheConfiguredLinesAreCleaned) {
    EXPECT_EQ(read_self_talk_texts(Json("not a list")), DEFAULT_LINES);
    EXPECT_EQ(read_self_talk_texts(Json::array({" ", "", nullptr})), DEFAULT_LINES);
    EXPECT_EQ(read_self_talk_texts(Json::array({" 你好 ", "你好", 42, "再见"})),
              (QStringList{"你好", "42", "再见"}));
    const QStringList cut = read_self_talk_texts(Json::array({std::string(150, 'a')}));
    EXPECT_EQ(cut, QStringList{QString(120, 'a')});
}

TEST(SelfTalk, TheDelayLiesBetweenTheIntervalsPlusTheDisplayTimeAfterALine) {
    struct Case {
        double uniform;
        bool after_display;
        int expected_ms;
    };
    const Case cases[] = {
        {0.0, false, 20000}, {0.999999, false, 60000}, {0.5, false, 40000},
        {0.0, true, 23200},  {0.999999, true, 63200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected_ms);
        FakeHost host;
        host.talk.settings.enabled = true;
        host.talk.settings.texts = DEFAULT_LINES;
        host.dice.uniforms = {c.uniform};
        schedule_self_talk(host, c.after_display);
        ASSERT_TRUE(host.timer_ms);
        EXPECT_EQ(*host.timer_ms, c.expected_ms);
    }
    FakeHost tiny;
    tiny.talk.settings = {true, DEFAULT_LINES, {}, 0.2, 0.4, 3.2, 1.0};
    schedule_self_talk(tiny);
    EXPECT_EQ(tiny.timer_ms, 1000);

    FakeHost silent;
    silent.talk.settings.enabled = true;
    silent.timer_ms = 5;
    schedule_self_talk(silent);
    EXPECT_FALSE(silent.timer_ms) << "nothing to say: the timer stays stopped";
}

TEST(SelfTalk, ATimeOutShowsALineOrWaitsForAReservedBubble) {
    FakeHost host;
    host.talk.settings.enabled = true;
    host.talk.settings.texts = {"hello"};
    host.talk.bubble_busy_until = host.now + 5.0;
    host.dice.uniforms = {0.0};
    on_self_talk_timeout(host);
    EXPECT_FALSE(host.bubble.visible);
    EXPECT_EQ(host.timer_ms, 20000);

    host.now += 6.0;
    host.dice.uniforms = {0.0};
    on_self_talk_timeout(host);
    EXPECT_EQ(host.bubble.current.text, "hello");
    EXPECT_EQ(host.bubble.current.duration_ms, 3200);
    EXPECT_EQ(host.talk.last_text, "hello");
    EXPECT_EQ(host.timer_ms, 23200);

    host.bubble.time_out();
    show_alert(host, alert("a", 3, false));
    const std::size_t shows = host.bubble.shows.size();
    on_self_talk_timeout(host);
    EXPECT_EQ(host.bubble.shows.size(), shows) << "an alert is current";
}

TEST(SelfTalk, ThePictureChanceIsTheShareOfPictures) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("a.png");
    QImage(4, 4, QImage::Format_ARGB32).save(picture);
    struct Case {
        QStringList lines;
        int chance;
        double roll;
        SelfTalkKind kind;
    };
    const Case cases[] = {
        {{"line"}, 0, 0.0, SelfTalkKind::Text},    {{"line"}, 100, 0.99, SelfTalkKind::Image},
        {{}, 0, 0.99, SelfTalkKind::Image},        {{" "}, 0, 0.99, SelfTalkKind::Image},
        {{"line"}, 30, 0.29, SelfTalkKind::Image}, {{"line"}, 30, 0.30, SelfTalkKind::Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chance);
        testing::ScriptedRandom dice;
        dice.uniforms = {c.roll};
        const auto choice = pick_self_talk_choice(c.lines, {picture}, c.chance, dice);
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->first, c.kind);
    }
    testing::ScriptedRandom dice;
    EXPECT_FALSE(pick_self_talk_choice({" "}, {}, 30, dice));

    FakeHost host;
    const std::pair<Json, int> chances[] = {
        {Json(150), 100}, {Json(-5), 0}, {Json("abc"), 30}, {Json(42.9), 42}};
    for (const auto& [value, expected] : chances) {
        host.config["self_talk_image_chance"] = value;
        EXPECT_EQ(self_talk_image_chance(host), expected) << value.dump();
    }
}

TEST(SelfTalk, PicturesThatDisappearedLeaveThePoolAndAPictureIsNotRead) {
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.png");
    QImage(4, 4, QImage::Format_ARGB32).save(kept);
    FakeHost host;
    host.config["self_talk_image_chance"] = 100;
    host.config["self_talk_speak_enabled"] = true;
    host.talk.settings.enabled = true;
    host.talk.settings.texts = {"line"};
    host.talk.settings.images = {dir.filePath("gone.png"), kept};
    host.talk.settings.image_scale = 1.5;

    EXPECT_TRUE(show_click_self_talk(host, "poke"));
    EXPECT_EQ(host.talk.settings.images, QStringList{kept});
    EXPECT_EQ(host.bubble.current.image, kept);
    EXPECT_FALSE(host.talk.last_text);
    EXPECT_TRUE(host.spoken.isEmpty());
}

TEST(ClickLines, ABoundLineShowsOverAnAlertAndIsReadExactly) {
    FakeHost host;
    host.config["self_talk_speak_enabled"] = true;
    host.bindings["vurodadu/poke"] = {"one", "two"};
    host.dice.picks = {1};
    show_alert(host, alert("a", 3, false));

    EXPECT_TRUE(show_click_self_talk(host, "poke"));
    EXPECT_EQ(host.bubble.current.text, "two");
    EXPECT_EQ(host.spoken, QStringList{"two"});

    // Unbound: the random fallback keeps away from a current alert.
    host.talk.settings.texts = {"random"};
    EXPECT_FALSE(show_click_self_talk(host, "other"));
    EXPECT_EQ(host.spoken, QStringList{"two"});

    // Another character's bindings and reading aloud off.
    host.config["character"] = "other";
    host.config["self_talk_speak_enabled"] = false;
    host.bindings["other/poke"] = {"mine"};
    EXPECT_TRUE(show_click_self_talk(host, "poke"));
    EXPECT_EQ(host.bubble.current.text, "mine");
    EXPECT_EQ(host.spoken, QStringList{"two"});
}

TEST(ClickLines, NothingIsShownWhileSuppressed) {
    FakeHost host;
    host.bindings["vurodadu/poke"] = {"one"};
    host.state.bubble_suppressed = true;
    EXPECT_FALSE(show_click_self_talk(host, "poke"));
    EXPECT_FALSE(host.bubble.visible);
}

}  // namespace
}  // namespace pet::bubble
