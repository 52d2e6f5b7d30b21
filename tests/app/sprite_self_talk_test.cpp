// A pet's own self-talk over its configuration view: the schedule from its
// settings and the lines a click brings.
#include "pet/app/sprite_self_talk.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pet::app {
namespace {

struct Rig {
    std::shared_ptr<std::map<std::string, json::Json>> values =
        std::make_shared<std::map<std::string, json::Json>>();
    std::vector<std::pair<QString, int>> shown;
    QStringList bound;
    bool can_speak = true;

    std::unique_ptr<SpriteSelfTalk> make() {
        SpriteSelfTalkDeps deps;
        deps.view = [values = values]() -> motion::SettingReader {
            return [values](std::string_view key, const json::Json& fallback) {
                const auto found = values->find(std::string(key));
                return found == values->end() ? fallback : found->second;
            };
        };
        deps.click_texts = [this](const QString& character, const QString& animation) {
            return character == "vurodadu" && animation == "挥手" ? bound : QStringList();
        };
        deps.show_text = [this](const QString& text, int ms) {
            shown.emplace_back(text, ms);
            return true;
        };
        deps.can_speak = [this] { return can_speak; };
        return std::make_unique<SpriteSelfTalk>(std::move(deps));
    }
};

TEST(SpriteSelfTalk, EqualIntervalsOfTwentySecondsGiveExactlyTwentyThousandMs) {
    Rig rig;
    *rig.values = {{"self_talk_enabled", true},
                   {"self_talk_min_interval", 20},
                   {"self_talk_max_interval", 20}};
    auto talk = rig.make();
    talk->reload();
    EXPECT_EQ(talk->pending_ms(), 20000);

    // Cleaned as the configuration cleans them: at least 5 s, the maximum
    // not below the minimum.
    *rig.values = {
        {"self_talk_enabled", true}, {"self_talk_min_interval", 1}, {"self_talk_max_interval", 0}};
    talk->reload();
    EXPECT_EQ(talk->pending_ms(), 5000);

    (*rig.values)["self_talk_enabled"] = false;
    talk->reload();
    EXPECT_EQ(talk->pending_ms(), -1);
}

TEST(SpriteSelfTalk, AClickShowsItsBoundLineElseOneOfThePetsOwn) {
    Rig rig;
    *rig.values = {{"self_talk_enabled", true},
                   {"self_talk_min_interval", 20},
                   {"self_talk_max_interval", 20},
                   {"self_talk_texts", json::Json::array({"只有这一句"})}};
    rig.bound = {"挥手的台词"};
    auto talk = rig.make();
    talk->reload();

    ASSERT_TRUE(talk->show_click_line("挥手"));
    ASSERT_EQ(rig.shown.size(), 1u);
    EXPECT_EQ(rig.shown[0].first, "挥手的台词");
    EXPECT_EQ(rig.shown[0].second, 3200);
    // The next timed line waits for the display time too.
    EXPECT_EQ(talk->pending_ms(), 23200);

    ASSERT_TRUE(talk->show_click_line("跳"));
    EXPECT_EQ(rig.shown.back().first, "只有这一句");

    // A pet that cannot speak (hidden) shows nothing and keeps its timer.
    rig.can_speak = false;
    EXPECT_FALSE(talk->show_click_line("挥手"));
    talk->fire();
    EXPECT_EQ(rig.shown.size(), 2u);
    EXPECT_EQ(talk->pending_ms(), 20000);
}

}  // namespace
}  // namespace pet::app
