#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/config_schema/config_cleaning.h"
#include "pet/config_schema/config_keys.h"
#include "pet/config_schema/typed_read.h"

namespace {

using pet::config::ConfigKey;
using pet::config::Json;
using pet::config::SettingType;
using pet::config::ValueRule;
namespace config = pet::config;
namespace keys = pet::config::keys;

// The typed reader of the row's handle, its result as JSON.
Json read_typed(const ConfigKey& row, const Json* stored) {
    switch (row.value_type) {
        case SettingType::Flag:
            return config::setting_value(config::FlagKey{row.name}, stored);
        case SettingType::Number:
            return config::setting_value(config::NumberKey{row.name}, stored);
        case SettingType::Integer:
            return config::setting_value(config::IntegerKey{row.name}, stored);
        case SettingType::Text:
            return config::setting_value(config::TextKey{row.name}, stored);
        case SettingType::Untyped:
            break;
    }
    return nullptr;
}

TEST(TypedKeys, EveryTypedKeyFallsBackToItsRowsDefaultAndReadsAsThePassCleans) {
    const std::vector<Json> probes = {true,    false,         0,
                                      1,       2.5,           -7,
                                      "",      "yes",         "12",
                                      " Full", "classic",     nullptr,
                                      "inf",   Json::array(), Json::object({{"x", 1}})};
    int typed = 0;
    for (const ConfigKey& row : config::config_key_table()) {
        if (row.value_type == SettingType::Untyped) {
            continue;
        }
        ++typed;
        SCOPED_TRACE(std::string(row.name));
        const Json fallback = read_typed(row, nullptr);
        EXPECT_EQ(fallback, row.default_value);
        EXPECT_EQ(fallback.type(), row.default_value.type())
            << "the handle's type is not the row's";
        EXPECT_EQ(read_typed(row, &row.default_value), row.default_value);
        // Where the row has a rule, the reader gives what the cleaning pass
        // would store, of the same type.
        for (const Json& probe : probes) {
            const std::optional<Json> cleaned = config::clean_key_value(row, &probe);
            if (!cleaned) {
                continue;
            }
            const Json read = read_typed(row, &probe);
            EXPECT_EQ(read, *cleaned) << probe.dump();
            EXPECT_EQ(read.type(), cleaned->type()) << probe.dump();
        }
    }
    EXPECT_GT(typed, 0);
}

// One stored value through both sources a reader is given: a settings map
// and a getter over it.
template <class T>
T read_both(const Json& settings, config::TypedKey<T> key) {
    const T from_map = config::read_setting(settings, key);
    const pet::SettingReader getter = [&](std::string_view name, const Json& fallback) {
        const auto found = settings.find(std::string(name));
        return found == settings.end() ? fallback : *found;
    };
    EXPECT_EQ(config::read_setting(getter, key), from_map);
    return from_map;
}

Json with(std::string_view name, const Json& value) {
    return Json::object({{std::string(name), value}});
}

TEST(TypedRead, AppliesTheRowsRuleToAbsentAndBadValues) {
    const Json none = Json::object();
    // Truthy: any value but the false-like ones is on.
    const std::vector<std::pair<Json, bool>> truthy = {
        {true, true}, {false, false},   {0, false},     {1, true},
        {"", false},  {nullptr, false}, {"false", true}};
    for (const auto& [stored, on] : truthy) {
        EXPECT_EQ(read_both(with("slingshot_enabled", stored), keys::SLINGSHOT_ENABLED), on)
            << stored.dump();
    }
    EXPECT_TRUE(read_both(none, keys::SLINGSHOT_ENABLED));

    // Switch: words count, numbers do not.
    EXPECT_TRUE(read_both(with("allow_cross_screen", "Yes "), keys::ALLOW_CROSS_SCREEN));
    EXPECT_FALSE(read_both(with("allow_cross_screen", 1), keys::ALLOW_CROSS_SCREEN));
    EXPECT_TRUE(
        read_both(with("system_notifications_enabled", 0), keys::SYSTEM_NOTIFICATIONS_ENABLED));
    // A key left as stored is read as a switch.
    EXPECT_TRUE(read_both(with("autostart_wanted", "on"), keys::AUTOSTART_WANTED));
    EXPECT_FALSE(read_both(with("autostart_wanted", 1), keys::AUTOSTART_WANTED));

    // Number: converted and clamped to the row's bounds.
    const std::vector<std::pair<Json, double>> scales = {
        {"1.5", 1.5},
        {"big", 0.72},
        {10, 4.0},
        {true, 1.0},
        {0.01, 0.1},
        {nullptr, 0.72},
        {std::numeric_limits<double>::infinity(), 4.0}};
    for (const auto& [stored, scale] : scales) {
        EXPECT_DOUBLE_EQ(read_both(with("scale", stored), keys::SCALE), scale) << stored.dump();
    }
    EXPECT_DOUBLE_EQ(read_both(none, keys::SPAWN_SCALE), 0.72);

    // Integer with its own rule.
    EXPECT_EQ(read_both(with("first_frame_cache_max_mb", 31.9), keys::FIRST_FRAME_CACHE_MAX_MB),
              31);
    EXPECT_EQ(read_both(with("first_frame_cache_max_mb", 2), keys::FIRST_FRAME_CACHE_MAX_MB), 4);
    EXPECT_EQ(read_both(none, keys::FIRST_FRAME_CACHE_MAX_MB), 8);

    // Choice and text.
    EXPECT_EQ(read_both(with("media_prewarm", " FULL "), keys::MEDIA_PREWARM), "full");
    EXPECT_EQ(read_both(with("media_prewarm", "fast"), keys::MEDIA_PREWARM), "balanced");
    EXPECT_EQ(read_both(with("chat_ui_style", "Classic"), keys::CHAT_UI_STYLE), "modern");
    EXPECT_EQ(read_both(none, keys::CHARACTER), "vurodadu");
    EXPECT_EQ(read_both(with("character", "mine"), keys::CHARACTER), "mine");

    // No configuration at all reads as the defaults.
    EXPECT_FALSE(config::read_setting(pet::SettingReader{}, keys::GOLDEN_SPIN_ON_CLICK));
    EXPECT_TRUE(config::read_setting(Json(), keys::SPAWN_INHERIT_SIZE));
}

}  // namespace

// The pets apply what the cleaning pass stores: the stored value and the
// value read for a pet agree at both edges, and zero means "not set".
TEST(SharedClamps, PlaybackSpeedAndPrewarmLeadHaveOneRuleForStoreAndPet) {
    const std::vector<std::pair<Json, double>> speeds = {{0.1, 0.25}, {0.25, 0.25},   {3.0, 3.0},
                                                         {5, 3.0},    {0, 1.0},       {"0", 1.0},
                                                         {"x", 1.0},  {nullptr, 1.0}, {1.5, 1.5}};
    for (const auto& [stored, speed] : speeds) {
        EXPECT_DOUBLE_EQ(read_both(with("playback_speed", stored), keys::PLAYBACK_SPEED), speed)
            << stored.dump();
        const ConfigKey* row = config::find_config_key("playback_speed");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(config::clean_key_value(*row, &stored), Json(speed)) << stored.dump();
    }
    const std::vector<std::pair<Json, std::int64_t>> leads = {
        {0, 350},   {"x", 350}, {nullptr, 350}, {199, 200}, {200, 200},
        {600, 600}, {601, 600}, {420.9, 420},   {-5, 200}};
    for (const auto& [stored, lead] : leads) {
        EXPECT_EQ(read_both(with("predict_prewarm_lead_ms", stored), keys::PREDICT_PREWARM_LEAD_MS),
                  lead)
            << stored.dump();
        const ConfigKey* row = config::find_config_key("predict_prewarm_lead_ms");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(config::clean_key_value(*row, &stored), Json(lead)) << stored.dump();
    }
    EXPECT_DOUBLE_EQ(read_both(Json::object(), keys::PLAYBACK_SPEED), 1.0);
    EXPECT_EQ(read_both(Json::object(), keys::PREDICT_PREWARM_LEAD_MS), 350);
}
