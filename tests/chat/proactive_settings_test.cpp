#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pet/base/file_lock.h"
#include "pet/chat/proactive_settings.h"
#include "tests/support/temp_data_dir.h"

namespace pet::chat {
namespace {

using pet::json::Json;

TEST(EffectiveProactiveConfig, PresetThenStoredFieldsThenClamping) {
    struct Case {
        const char* name;
        Json raw;
        std::string preset;
        int dwell;
        double cooldown;
        int cap;
    };
    const Case cases[] = {
        {"nothing stored", Json(nullptr), "balanced", 45, 5.0, 15},
        {"not a record", Json("quiet"), "balanced", 45, 5.0, 15},
        {"quiet", Json{{"preset", "quiet"}}, "quiet", 90, 10.0, 8},
        {"active", Json{{"preset", "active"}}, "active", 20, 3.0, 25},
        {"custom keeps the defaults", Json{{"preset", "custom"}}, "custom", 45, 5.0, 15},
        {"unknown preset counts as balanced", Json{{"preset", "loud"}}, "balanced", 45, 5.0, 15},
        {"preset with blanks and capitals", Json{{"preset", " QUIET "}}, "quiet", 90, 10.0, 8},
        {"a stored dwell beside the preset", Json{{"preset", "active"}, {"dwell_seconds", 45}},
         "active", 45, 3.0, 25},
        {"stored numbers win over the preset",
         Json{{"preset", "quiet"}, {"dwell_seconds", 30}, {"daily_cap", "12"}}, "quiet", 30, 10.0,
         12},
        {"null is no override", Json{{"preset", "active"}, {"dwell_seconds", nullptr}}, "active",
         20, 3.0, 25},
        {"not a number takes the factory value",
         Json{{"preset", "quiet"},
              {"dwell_seconds", "abc"},
              {"daily_cap", Json::array({1})},
              {"cooldown_minutes", ""}},
         "quiet", 45, 5.0, 15},
        {"halves round to even", Json{{"dwell_seconds", 45.5}, {"daily_cap", 44.5}}, "balanced", 46,
         5.0, 44},
        {"a real cooldown stays", Json{{"cooldown_minutes", 2.5}}, "balanced", 45, 2.5, 15},
        {"clamped", Json{{"dwell_seconds", 2}, {"cooldown_minutes", 0.1}, {"daily_cap", 1e9}},
         "balanced", 15, 0.5, 9999},
        {"clamped above",
         Json{{"dwell_seconds", 9000}, {"cooldown_minutes", 500}, {"daily_cap", 0}}, "balanced",
         600, 120.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProactiveConfig got = effective_proactive_config(c.raw);
        EXPECT_EQ(got.preset, c.preset);
        EXPECT_EQ(got.dwell_seconds, c.dwell);
        EXPECT_DOUBLE_EQ(got.cooldown_minutes, c.cooldown);
        EXPECT_EQ(got.daily_cap, c.cap);
    }
}

TEST(EffectiveProactiveConfig, FlagsWhitelistAndIdleSeconds) {
    const ProactiveConfig defaults = effective_proactive_config(Json::object());
    EXPECT_FALSE(defaults.enabled);
    EXPECT_TRUE(defaults.allow_when_mouse_through);
    EXPECT_TRUE(defaults.pre_cue);
    EXPECT_TRUE(defaults.prefer_free_provider);
    EXPECT_EQ(defaults.min_request_interval_seconds, 60);
    EXPECT_EQ(defaults.min_idle_seconds, 0) << "reported as 0 while idle is not required";

    const ProactiveConfig got = effective_proactive_config(
        Json{{"enabled", 1},
             {"pre_cue", false},
             {"whitelist", Json::array({" msedge.exe ", "", "   ", "title:*会议*", 5})},
             {"require_idle", true},
             {"min_idle_seconds", 99999},
             {"min_request_interval_seconds", 5},
             {"change_threshold", 40}});
    EXPECT_TRUE(got.enabled);
    EXPECT_FALSE(got.pre_cue);
    EXPECT_EQ(got.whitelist, (std::vector<std::string>{"msedge.exe", "title:*会议*", "5"}));
    EXPECT_EQ(got.min_idle_seconds, 3600);
    EXPECT_EQ(got.min_request_interval_seconds, 30);
    EXPECT_EQ(got.change_threshold, 32);

    // One text is no list of rules; an empty text is a false switch.
    const ProactiveConfig text = effective_proactive_config(
        Json{{"whitelist", "msedge.exe"}, {"pre_cue", ""}, {"min_idle_seconds", 120}});
    EXPECT_TRUE(text.whitelist.empty());
    EXPECT_FALSE(text.pre_cue);
    EXPECT_EQ(text.min_idle_seconds, 0) << "idle is not required";
}

}  // namespace
}  // namespace pet::chat
