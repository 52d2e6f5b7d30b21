// A custom coding agent and the real program on a virtual desktop: lines the
// agent appends to its event file turn into the pet's link animation, its
// bubbles and its start sound, and switching the agent off in the "Agent
// 联动" menu stops watching the file.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <X11/keysym.h>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "tests/app/build_paths.h"
#include "tests/app/desktop_agent_steps.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

constexpr double BOUND_S = 120.0;
const QRect FLOOR_RECT(0, 600, 1920, 480);
const QColor FLOOR_COLOUR(255, 0, 255);

void save(const QImage& image, const std::string& name) {
    image.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

class DesktopAgentLink : public pet::testing::DataDirTest {
  protected:
    DesktopAgentLink() {
        home_ = data_.root() / "home";
        fs::create_directories(home_);
        events_ = data_.root() / "agent" / "bot.jsonl";
        fs::create_directories(events_.parent_path());
        std::ofstream(events_).flush();
    }

    void write_config() {
        pet::testing::put_json(
            data_.config_home() / app_folder_name() / "config.json",
            {{"agent_link",
              {{"bot", true},
               {"sound_enabled", true},
               {"custom_agents",
                json::Json::array(
                    {{{"key", "bot"}, {"name", "Bot"}, {"path", events_.string()}}})}}},
             {"context_menu_layout", testing::menu_layout_showing_only("agent_link")}});
    }

    void append(const std::string& line) { std::ofstream(events_, std::ios::app) << line << "\n"; }

    fs::path home_;
    fs::path events_;
};

TEST_F(DesktopAgentLink, AppendedLinesAnimateThePetAndTheMenuSwitchStopsWatching) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    write_config();
    PetProgram pet(desktop, data_, {}, {{"HOME", home_.string()}});
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(pet.wait_for_log("Agent 监视器 [bot] 已启动 (", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(testing::pet_seen_on_floor(desktop, FLOOR_RECT, FLOOR_COLOUR, BOUND_S));
    // A bubble the pet shows at its start holds the place the link's
    // ordinary bubbles would take, and they are not queued.
    ASSERT_TRUE(testing::bubble_gone(desktop, 60.0));

    append(R"({"ts": 1.0, "agent": "bot", "event": "UserPromptSubmit"})");
    EXPECT_TRUE(pet.wait_for_log("Agent 状态变更 [bot]: thinking", BOUND_S)) << pet.log_text();
    EXPECT_TRUE(pet.wait_for_log("overlay: 联动动作请求 写代码", 30.0)) << pet.log_text();
    EXPECT_TRUE(pet.wait_for_log("播放联动音效 event=start agent=bot path=", 30.0))
        << pet.log_text();
    EXPECT_TRUE(testing::bubble_shown(desktop, 30.0, "agent_link_thinking_bubble.png"));

    // After the thinking bubble's place is free again: the tool's bubble.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    append(R"({"ts": 2.0, "agent": "bot", "event": "PreToolUse", "tool": "Bash"})");
    EXPECT_TRUE(pet.wait_for_log("Agent 状态变更 [bot]: working", BOUND_S)) << pet.log_text();
    EXPECT_TRUE(testing::bubble_shown(desktop, 30.0, "agent_link_activity_bubble.png"));

    std::this_thread::sleep_for(std::chrono::seconds(6));
    append(R"({"ts": 3.0, "agent": "bot", "event": "Stop"})");
    EXPECT_TRUE(pet.wait_for_log("Agent 状态变更 [bot]: attention", BOUND_S)) << pet.log_text();
    EXPECT_TRUE(testing::bubble_shown(desktop, 30.0, "agent_link_done_bubble.png"));

    // Right-click, "Agent 联动", its fifth entry "自定义联动 Agent", "Bot".
    ASSERT_TRUE(
        pet::testing::right_click_pet_menu(desktop, pet, FLOOR_COLOUR, FLOOR_RECT, 0, BOUND_S))
        << pet.log_text();
    desktop.key(XK_Down);
    desktop.key(XK_Right);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int i = 0; i < 4; ++i) {
        desktop.key(XK_Down);
    }
    desktop.key(XK_Right);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    save(desktop.grab_all(), "agent_link_menu_custom_agent.png");
    desktop.key(XK_Return);
    EXPECT_TRUE(pet.wait_for_log("Agent 监视器 [bot] 已停止", 30.0)) << pet.log_text();
    const json::Json stored =
        pet::testing::get_json(data_.config_home() / app_folder_name() / "config.json");
    EXPECT_EQ(stored["agent_link"]["bot"], false);
    EXPECT_EQ(pet.terminate(BOUND_S), 0);
}

}  // namespace
}  // namespace pet::app
