#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "pet/coordination/feature_activation.h"
#include "pet/coordination/render_topology.h"
#include "tests/support/captured_log.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
namespace topo = pet::topology;
using pet::log::Level;
using pet::testing::CapturedLog;
using pet::testing::ScopedEnv;

class RenderTopologyTest : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        topo::reset_capture_snapshot_for_tests();
        pet::features::reset_snapshot_for_tests();
    }
    void TearDown() override {
        topo::reset_capture_snapshot_for_tests();
        pet::features::reset_snapshot_for_tests();
    }
    void write_main_config(const std::string& text) {
        data_.write_file(fs::relative(topo::topology_config_path(), data_.root()), text);
    }
};

TEST_F(RenderTopologyTest, EnvironmentAndCaptureSwitchTable) {
    const std::optional<std::string> unset;
    const struct {
        std::optional<std::string> parent;
        std::optional<std::string> own;
        bool capture_on;  // stream_capture_mode "on" in config.json
        bool overlay;
    } cases[] = {
        {" Legacy ", unset, false, false},
        {"LEGACY", "overlay", false, false},
        {"foo", "legacy", true, true},  // the parent's statement wins
        {"overlay", unset, true, true},
        {"", "legacy", false, false},  // empty falls through
        {"  ", " legaCY\t", false, false},
        {"", "", true, false},  // both empty: the capture switch decides
        {"", "", false, true},
        {unset, unset, true, false},
        {unset, "anything", true, true},
    };
    for (const auto& c : cases) {
        topo::reset_capture_snapshot_for_tests();
        write_main_config(c.capture_on ? R"({"stream_capture_mode": "on"})" : "{}");
        ScopedEnv parent(topo::ENV_PARENT_TOPOLOGY, c.parent);
        ScopedEnv own(topo::ENV_TOPOLOGY, c.own);
        EXPECT_EQ(topo::is_overlay_topology(), c.overlay)
            << "parent=" << c.parent.value_or("(unset)") << " own=" << c.own.value_or("(unset)")
            << " capture=" << c.capture_on;
        EXPECT_EQ(topo::runtime_topology_env_value(), c.overlay ? "overlay" : "legacy");
    }

    ScopedEnv parent(topo::ENV_PARENT_TOPOLOGY, "overlay");
    {
        ScopedEnv own(topo::ENV_TOPOLOGY, " LEGACY ");
        EXPECT_TRUE(topo::env_forces_legacy());  // the parent plays no part
    }
    ScopedEnv own(topo::ENV_TOPOLOGY, "overlay");
    EXPECT_FALSE(topo::env_forces_legacy());
}

TEST_F(RenderTopologyTest, CaptureSwitchValues) {
    ScopedEnv parent(topo::ENV_PARENT_TOPOLOGY, std::nullopt);
    ScopedEnv own(topo::ENV_TOPOLOGY, std::nullopt);
    const struct {
        const char* config;  // nullptr: no file
        bool on;
        const char* warning;
    } cases[] = {
        {R"({"stream_capture_mode": true})", true, ""},
        {R"({"stream_capture_mode": " Yes "})", true, ""},
        {R"({"stream_capture_mode": "1"})", true, ""},
        {R"({"stream_capture_mode": 1})", false, ""},  // numbers are not switch words
        {R"({"stream_capture_mode": "off"})", false, ""},
        {R"({})", false, ""},
        {"[]", false, "拓扑门：配置不是对象，捕获模式按未开启处理: "},
        {"{broken", false, ""},
        {nullptr, false, ""},
    };
    for (const auto& c : cases) {
        topo::reset_capture_snapshot_for_tests();
        fs::remove(topo::topology_config_path());
        if (c.config)
            write_main_config(c.config);
        CapturedLog log;
        EXPECT_EQ(topo::stream_capture_mode_enabled(), c.on) << (c.config ? c.config : "(none)");
        EXPECT_EQ(topo::is_overlay_topology(), !c.on);
        EXPECT_EQ(topo::capture_switch_is_restart_level(), c.on);
        if (*c.warning) {
            EXPECT_EQ(log.matching(c.warning, Level::Warning).size(), 1u);
        }
        if (!c.config || std::string(c.config) == "{broken") {
            EXPECT_EQ(
                log.matching("拓扑门：捕获模式配置不可读，按未开启处理: ", Level::Debug).size(),
                1u);
        }
    }
}

TEST_F(RenderTopologyTest, CaptureSwitchIsReadOncePerProcess) {
    ScopedEnv parent(topo::ENV_PARENT_TOPOLOGY, std::nullopt);
    ScopedEnv own(topo::ENV_TOPOLOGY, std::nullopt);
    write_main_config(R"({"stream_capture_mode": "on"})");
    EXPECT_FALSE(topo::is_overlay_topology());
    write_main_config(R"({"stream_capture_mode": "off"})");
    EXPECT_FALSE(topo::is_overlay_topology());
    EXPECT_TRUE(topo::effective_stream_capture_mode(false));

    // The environment, in contrast, is read at every call.
    ScopedEnv now_overlay(topo::ENV_TOPOLOGY, "overlay");
    EXPECT_TRUE(topo::is_overlay_topology());
}

TEST_F(RenderTopologyTest, InactiveCaptureModuleMeansOverlay) {
    ScopedEnv parent(topo::ENV_PARENT_TOPOLOGY, std::nullopt);
    ScopedEnv own(topo::ENV_TOPOLOGY, std::nullopt);
    write_main_config(R"({"stream_capture_mode": "on"})");
    pet::features::freeze({"chat"});
    EXPECT_TRUE(topo::is_overlay_topology());
    EXPECT_FALSE(topo::effective_stream_capture_mode(false));
    EXPECT_TRUE(topo::effective_stream_capture_mode(true));

    topo::reset_capture_snapshot_for_tests();
    pet::features::reset_snapshot_for_tests();
    pet::features::freeze({"stream_capture"});
    EXPECT_FALSE(topo::is_overlay_topology());
}

}  // namespace
