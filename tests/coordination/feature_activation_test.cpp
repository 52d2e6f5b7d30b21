#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/data_dir.h"
#include "pet/config/config.h"
#include "pet/config_schema/config_keys.h"
#include "pet/coordination/feature_activation.h"
#include "pet/coordination/feature_catalogue.h"
#include "tests/support/captured_log.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
namespace ft = pet::features;
using pet::json::Json;
using pet::log::Level;
using pet::testing::CapturedLog;
using pet::testing::ScopedEnv;
using Ids = std::vector<std::string>;

class FeatureActivationTest : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        ft::reset_snapshot_for_tests();
        dir_ = data_.root() / "data";
        fs::create_directories(dir_);
    }
    void TearDown() override { ft::reset_snapshot_for_tests(); }
    fs::path dir_;
};

TEST(FeatureCatalogue, CardOrderAndActionOwners) {
    ASSERT_EQ(ft::feature_catalogue().size(), 16u);
    Ids order;
    for (const auto* f : ft::all_features()) {
        order.push_back(f->id);
    }
    // Batch first, then category page order, declaration order within.
    EXPECT_EQ(order, (Ids{"weather", "divination", "todo", "festival", "voice", "music", "chat",
                          "file_interpret", "vision", "proactive", "agent_link", "dynamic_island",
                          "quick_launch", "stream_capture", "cross_screen", "system_tools"}));
    EXPECT_EQ(ft::migration_baseline().size(), 16u);

    EXPECT_EQ(ft::feature_for_action("look_screen"), "vision");
    EXPECT_EQ(ft::feature_for_action("music_open_soda"), "music");
    EXPECT_EQ(ft::feature_for_action("harness"), "system_tools");
    EXPECT_EQ(ft::feature_for_action("quit"), std::nullopt);
    EXPECT_EQ(ft::feature_for_action(""), std::nullopt);

    // Every requirement and enhancer names a catalogue module.
    for (const auto& f : ft::feature_catalogue()) {
        for (const auto& id : f.requires_)
            EXPECT_NE(ft::find_feature(id), nullptr) << f.id;
        for (const auto& id : f.optional_deps)
            EXPECT_NE(ft::find_feature(id), nullptr) << f.id;
    }
    EXPECT_EQ(ft::find_feature("festival")->config_keys.size(), 13u);
    EXPECT_EQ(ft::find_feature("voice")->config_keys.size(), 24u);
    EXPECT_EQ(ft::find_feature("proactive")->config_keys.size(), 14u);
    EXPECT_EQ(ft::find_feature("agent_link")->config_keys.size(), 16u);
}

TEST(FeatureCatalogue, NormalizeEnabled) {
    const auto n = ft::normalize_enabled(Json{"chat", "zzz", "chat", "weather", "zzz", "yyy"});
    EXPECT_EQ(n.known, (Ids{"chat", "weather"}));
    EXPECT_EQ(n.other, (Ids{"zzz", "yyy"}));
    EXPECT_TRUE(ft::normalize_enabled(Json::array()).known.empty());
    EXPECT_THROW(ft::normalize_enabled(Json("chat")), ft::InvalidFeatureValue);
    EXPECT_THROW(ft::normalize_enabled(Json{"chat", 1}), ft::InvalidFeatureValue);
    EXPECT_THROW(ft::normalize_enabled(Json::object()), ft::InvalidFeatureValue);
}

TEST(FeatureCatalogue, ResolveDependencies) {
    using Blocked = std::vector<std::pair<std::string, Ids>>;
    const struct {
        Ids enabled;
        Ids active;
        Blocked blocked;
    } cases[] = {
        {{"vision"}, {}, {{"vision", {"chat"}}}},
        {{"chat", "vision", "unknown", "chat"}, {"chat", "vision"}, {}},
        {{"proactive", "weather", "file_interpret"},
         {"weather"},
         {{"proactive", {"chat"}}, {"file_interpret", {"chat"}}}},
        // An enhancer never activates or blocks anything.
        {{"dynamic_island", "divination"}, {"dynamic_island", "divination"}, {}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto resolved = ft::resolve_dependencies(c.enabled);
        EXPECT_EQ(resolved.active, c.active);
        EXPECT_EQ(resolved.blocked, c.blocked);
    }
}

TEST_F(FeatureActivationTest, IsActiveAgreesWithResolutionForEverySubset) {
    const auto& all = ft::migration_baseline();
    for (std::uint32_t mask = 0; mask < (1u << 16); mask += 7) {
        Ids enabled;
        for (int i = 0; i < 16; ++i) {
            if (mask & (1u << i))
                enabled.push_back(all[i]);
        }
        ft::reset_snapshot_for_tests();
        ft::freeze(enabled);
        const auto resolved = ft::resolve_dependencies(enabled);
        for (const auto& id : all) {
            ASSERT_EQ(ft::is_active(id), resolved.is_active(id)) << id << " mask " << mask;
        }
    }
}

TEST_F(FeatureActivationTest, NothingFrozenMeansEverythingActive) {
    EXPECT_EQ(ft::frozen_snapshot(), std::nullopt);
    EXPECT_EQ(ft::snapshot_env_value(), std::nullopt);
    EXPECT_TRUE(ft::is_active("vision"));
    EXPECT_EQ(ft::pending_from_value(nullptr), ft::migration_baseline());
}

TEST_F(FeatureActivationTest, NewInstallationRunsOnlyTheCore) {
    CapturedLog log;
    const auto decision = ft::decide_from_value(nullptr, dir_);
    EXPECT_TRUE(decision.enabled.empty());
    ASSERT_TRUE(decision.store_value);
    EXPECT_EQ(*decision.store_value, (Json{{"version", 1}, {"enabled", Json::array()}}));
    EXPECT_EQ(
        log.matching("功能模块激活：新装安装，初始启用集合 0 项（随下次配置保存落盘）", Level::Info)
            .size(),
        1u);

    ft::freeze(decision.enabled);
    EXPECT_FALSE(ft::is_active("chat"));
    EXPECT_TRUE(ft::is_active(""));
    EXPECT_TRUE(ft::is_active("anything-else"));
    EXPECT_EQ(ft::snapshot_env_value(), "");
    // Frozen once: a later freeze changes nothing.
    EXPECT_TRUE(ft::freeze(ft::migration_baseline()).empty());
    EXPECT_FALSE(ft::is_active("chat"));
    // A new installation's features page starts from the empty selection.
    EXPECT_TRUE(ft::pending_from_value(nullptr).empty());
}

TEST_F(FeatureActivationTest, TracesOfAnEarlierInstallationMeanUpgrade) {
    const struct {
        const char* name;
        bool directory;
        bool upgrade;
    } cases[] = {
        {"config-slot-2.json", false, true}, {"sessions", true, true},
        {"config.json", false, true},        {"config-slot-2.json.bak", false, false},
        {"sessions-slot-1", true, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (c.directory) {
            fs::create_directories(dir_ / c.name);
        } else {
            data_.write_file(fs::relative(dir_ / c.name, data_.root()), "{}");
        }
        EXPECT_EQ(ft::is_upgrade_installation(dir_), c.upgrade) << c.name;
    }
    fs::remove_all(dir_);
    EXPECT_FALSE(ft::is_upgrade_installation(dir_));  // no data directory at all

    data_.write_file("data/config-slot-2.json", "{}");
    CapturedLog log;
    const auto decision = ft::decide_from_value(nullptr, dir_);
    EXPECT_EQ(decision.enabled, ft::migration_baseline());
    EXPECT_EQ(log.matching("功能模块激活：升级安装，初始启用集合 16 项").size(), 1u);
}

TEST_F(FeatureActivationTest, StoredValues) {
    const struct {
        Json stored;
        Ids frozen;
        const char* log_line;  // fragment expected, "" for none
        Level level;
    } cases[] = {
        {Json{{"version", 1}, {"enabled", {"vision"}}}, {"vision"}, "", Level::Info},
        {Json{{"version", 1}, {"enabled", {"chat", "from-the-future", "chat"}}},
         {"chat"},
         "功能模块激活：1 个未知模块 ID 保留在盘上但不激活: ['from-the-future']",
         Level::Info},
        {Json{{"version", 1}, {"enabled", Json::array()}}, {}, "", Level::Info},
        {Json{{"version", 2}, {"enabled", Json::array()}}, ft::migration_baseline(),
         "功能模块激活：配置值损坏或版本不认识（保留原数据，本次按全模块运行）: 'object'",
         Level::Warning},
        {Json{{"enabled", "chat"}}, ft::migration_baseline(), "配置值损坏或版本不认识",
         Level::Warning},
        {Json("chat"), ft::migration_baseline(), "本次按全模块运行）: 'string'", Level::Warning},
        {Json{{"version", 1}, {"enabled", {"chat", 3}}}, ft::migration_baseline(),
         "功能模块激活：启用列表元素损坏（保留原数据，本次按全模块运行）", Level::Warning},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        const auto decision = ft::decide_from_value(c.stored, dir_);
        EXPECT_EQ(decision.enabled, c.frozen) << c.stored;
        EXPECT_FALSE(decision.store_value) << "a stored value is never replaced: " << c.stored;
        if (*c.log_line) {
            EXPECT_EQ(log.matching(c.log_line, c.level).size(), 1u) << c.stored;
        } else {
            EXPECT_TRUE(log.lines().empty()) << c.stored;
        }
    }
}

TEST_F(FeatureActivationTest, VisionWithoutChatIsBlocked) {
    const Json stored = {{"version", 1}, {"enabled", {"vision"}}};
    ft::freeze(ft::decide_from_value(stored, dir_).enabled);
    EXPECT_FALSE(ft::is_active("vision"));
    EXPECT_FALSE(ft::is_active("chat"));
    EXPECT_TRUE(ft::is_active("menu-action-of-the-core"));
    EXPECT_EQ(ft::snapshot_env_value(), "vision");
    EXPECT_EQ(ft::pending_from_value(stored), (Ids{"vision"}));
}

TEST_F(FeatureActivationTest, PendingSet) {
    EXPECT_EQ(ft::pending_from_value(Json{{"enabled", {"weather", "zzz", "chat"}}}),
              (Ids{"weather", "chat"}));
    EXPECT_EQ(ft::pending_from_value(Json{{"enabled", {"weather", false}}}),
              ft::migration_baseline());
    ft::freeze({"weather", "chat"});
    EXPECT_EQ(ft::pending_from_value(nullptr), (Ids{"chat", "weather"}));
    EXPECT_EQ(ft::pending_from_value(Json{{"enabled", "chat"}}), (Ids{"chat", "weather"}));
}

TEST_F(FeatureActivationTest, SettingsProcessReadsMainConfigAndEnvironment) {
    const std::optional<std::string> unset;
    const struct {
        const char* config;  // nullptr: no config.json
        std::optional<std::string> env;
        bool slot_profile;
        Ids expected;
    } cases[] = {
        {R"({"feature_activation": null})", "chat,weather", false, {"chat", "weather"}},
        {nullptr, "chat,weather", false, {"chat", "weather"}},
        // Blank pieces dropped, others used unchanged (" chat" is no id).
        {nullptr, ", chat,,weather, ", false, {"weather"}},
        // Set but empty wins over the traces of an installation.
        {nullptr, "", true, {}},
        {nullptr, unset, false, {}},
        {nullptr, unset, true, ft::migration_baseline()},
        // Invalid JSON counts as null; the file itself still means upgrade.
        {"{broken", unset, false, ft::migration_baseline()},
        {"{broken", "music", false, {"music"}},
        {"[]", "music", false, {"music"}},
        {R"({"feature_activation": {"version": 7, "enabled": ["music", "x"]}})",
         "chat",
         false,
         {"music"}},
        {R"({"feature_activation": {"enabled": ["music", 1]}})", "chat", false,
         ft::migration_baseline()},
        {R"({"feature_activation": "chat"})", "chat", false, ft::migration_baseline()},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (c.config)
            data_.write_file("data/config.json", c.config);
        if (c.slot_profile)
            data_.write_file("data/config-slot-3.json", "{}");
        ScopedEnv env(ft::ENV_FEATURE_SNAPSHOT, c.env);
        EXPECT_EQ(ft::settings_process_enabled(dir_), c.expected)
            << (c.config ? c.config : "(none)") << " env=" << c.env.value_or("(unset)");
    }

    data_.write_file("data/config.json", R"({"feature_activation": null})");
    ScopedEnv env(ft::ENV_FEATURE_SNAPSHOT, "weather,chat");
    EXPECT_EQ(ft::freeze_for_settings_process(dir_), (Ids{"chat", "weather"}));
    EXPECT_TRUE(ft::is_active("chat"));
    EXPECT_FALSE(ft::is_active("music"));
    EXPECT_EQ(pet::testing::read_file(dir_ / "config.json"), R"({"feature_activation": null})");
}

}  // namespace

namespace {

class FeatureActivationStoreTest : public pet::testing::DataDirTest {
  protected:
    void SetUp() override { pet::features::reset_snapshot_for_tests(); }
    void TearDown() override { pet::features::reset_snapshot_for_tests(); }
};

TEST_F(FeatureActivationStoreTest, DecisionIsWrittenAtOnceAsThatKeyAlone) {
    pet::Config config(data_.config_home(), std::string());
    ASSERT_FALSE(std::filesystem::exists(config.path()));
    EXPECT_TRUE(pet::features::decide_and_freeze(config).empty());
    const pet::json::Json decided{{"version", 1}, {"enabled", pet::json::Json::array()}};
    EXPECT_EQ(config.get(pet::features::ACTIVATION_KEY), decided);
    const pet::json::Json file = pet::json::Json::parse(pet::testing::read_file(config.path()));
    EXPECT_EQ(file, (pet::json::Json{{"version", pet::config::CONFIG_FORMAT_VERSION},
                                     {pet::features::ACTIVATION_KEY, decided}}));
    EXPECT_FALSE(pet::features::is_active("chat"));
    EXPECT_TRUE(pet::features::pending_enabled(config).empty());

    config.set(pet::features::ACTIVATION_KEY,
               pet::json::Json{{"version", 1}, {"enabled", {"music", "later-module"}}});
    EXPECT_EQ(pet::features::pending_enabled(config), (std::vector<std::string>{"music"}));
}

// A new installation stays new across the pet's own files and the settings
// window's saves: start (which leaves a slot profile behind) → quit →
// start → settings save → start.
TEST_F(FeatureActivationStoreTest, NewInstallationStaysNewAcrossStartsAndSettingsSaves) {
    const std::filesystem::path base = data_.config_home();
    const std::filesystem::path dir = base / pet::app_folder_name();
    const auto start_pet = [&] {
        pet::features::reset_snapshot_for_tests();
        pet::Config config(base, std::string());
        const auto frozen = pet::features::decide_and_freeze(config);
        // What the pet leaves at quit: the main pet's place in its profile.
        config.set("rx", 120);
        EXPECT_TRUE(config.save());
        return frozen;
    };
    const pet::json::Json decided{{"version", 1}, {"enabled", pet::json::Json::array()}};
    const auto stored_activation = [&] {
        const auto file = pet::json::Json::parse(pet::testing::read_file(dir / "config.json"));
        return file.value(pet::features::ACTIVATION_KEY, pet::json::Json());
    };

    {
        CapturedLog log(Level::Info);
        EXPECT_TRUE(start_pet().empty());
        EXPECT_EQ(log.count_containing("新装安装，初始启用集合 0 项"), 1);
    }
    ASSERT_TRUE(std::filesystem::exists(dir / "config-slot-0.json"));
    EXPECT_TRUE(start_pet().empty()) << "second start";

    pet::Config settings(base, std::string());
    settings.set("on_top", false);
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(stored_activation(), decided);

    CapturedLog log(Level::Info);
    EXPECT_TRUE(start_pet().empty()) << "start after a settings save";
    EXPECT_FALSE(pet::features::is_active("chat"));
    EXPECT_EQ(log.count_containing("升级安装"), 0);
    EXPECT_EQ(stored_activation(), decided);
}

}  // namespace
