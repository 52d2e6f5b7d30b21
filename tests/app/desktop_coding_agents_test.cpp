// Claude Code, Cursor and OpenCode linked to the real program on a virtual
// desktop, each through what the agent itself leaves in the user's home:
// Claude Code runs the hook the pet installed in its settings once the
// user agreed, Cursor appends to a transcript, OpenCode adds a row to its
// database. Each makes the pet log the working state and show a bubble.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "tests/app/desktop_agent_steps.h"
#include "tests/app/program_process.h"
#include "tests/support/opencode_db_fixture.h"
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
const char CONSENT_TITLE[] = "开启 Claude Code 联动";

void save(const QImage& image, const std::string& name) {
    image.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

// The centres of the push buttons in the bottom row of a message box,
// left to right: the columns of the lowest band of rows that differ from
// the box's own background, split where a column is background throughout.
std::vector<QPoint> bottom_row_buttons(const QImage& box) {
    const int w = box.width();
    const int h = box.height();
    if (w < 40 || h < 40) {
        return {};
    }
    const QColor background = box.pixelColor(3, h - 4);
    const auto row_differs = [&](int y) {
        for (int x = 3; x < w - 3; ++x) {
            if (pet::testing::colour_differs(box.pixel(x, y), background)) {
                return true;
            }
        }
        return false;
    };
    int bottom = h - 3;
    while (bottom > 0 && !row_differs(bottom)) {
        --bottom;
    }
    int top = bottom;
    while (top > 0 && row_differs(top - 1)) {
        --top;
    }
    std::vector<QPoint> centres;
    int run_start = -1;
    for (int x = 3; x <= w - 3; ++x) {
        bool occupied = false;
        for (int y = top; x < w - 3 && y <= bottom && !occupied; ++y) {
            occupied = pet::testing::colour_differs(box.pixel(x, y), background);
        }
        if (occupied && run_start < 0) {
            run_start = x;
        } else if (!occupied && run_start >= 0) {
            if (x - run_start >= 30) {
                centres.emplace_back((run_start + x) / 2, (top + bottom) / 2);
            }
            run_start = -1;
        }
    }
    return centres;
}

class DesktopCodingAgents : public pet::testing::DataDirTest {
  protected:
    DesktopCodingAgents() {
        home_ = data_.root() / "home";
        fs::create_directories(home_);
    }

    fs::path config_file() const { return data_.config_home() / app_folder_name() / "config.json"; }

    // Does `act` until the pet logs `line`: a reader takes up a transcript
    // or the database's newest row only at its first poll after the start,
    // and what came before that is history to it.
    static bool repeat_until_logged(const PetProgram& pet, const std::function<void()>& act,
                                    const std::string& line) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            act();
            if (pet.wait_for_log(line, 8.0)) {
                return true;
            }
        }
        return false;
    }

    fs::path home_;
};

// The consent box's "是" pressed by a click (its default is "否"), both
// the user's entry and the pet's in the settings, the installed command run
// as Claude Code runs it, and the uninstaller leaving the user's entry.
TEST_F(DesktopCodingAgents,
       ClaudeCodeHooksInstalledWithConsentReachThePetAndTheUninstallerLeavesTheUsers) {
    const fs::path settings = home_ / ".claude" / "settings.json";
    const json::Json users_entry =
        json::parse(R"({"matcher": "Bash", "hooks": [{"type": "command", "command": "lint.sh"}]})");
    const json::Json original =
        json::parse(R"({"model": "opus", "hooks": {"PreToolUse": [)" + users_entry.dump() + "]}}");
    pet::testing::put_json(settings, original);

    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    pet::testing::put_json(
        config_file(), {{"context_menu_layout", testing::menu_layout_showing_only("agent_link")}});
    PetProgram pet(desktop, data_, {}, {{"HOME", home_.string()}});
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(testing::pet_seen_on_floor(desktop, FLOOR_RECT, FLOOR_COLOUR, BOUND_S));

    // Right-click, "Agent 联动", its second entry "Claude Code".
    ASSERT_TRUE(
        pet::testing::right_click_pet_menu(desktop, pet, FLOOR_COLOUR, FLOOR_RECT, 0, BOUND_S))
        << pet.log_text();
    desktop.key(XK_Down);
    desktop.key(XK_Right);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    desktop.key(XK_Down);
    save(desktop.grab_all(), "coding_agents_menu_claude.png");
    desktop.key(XK_Return);

    std::optional<QPoint> yes;
    QImage box;
    ASSERT_TRUE(pet::testing::poll_until(
        [&] {
            const auto boxes = desktop.windows_titled(CONSENT_TITLE);
            if (boxes.size() != 1) {
                return false;
            }
            box = desktop.grab_all().copy(boxes.front());
            const std::vector<QPoint> buttons = bottom_row_buttons(box);
            // The accepting button stands first, "是" left of "否".
            if (buttons.size() == 2) {
                yes = boxes.front().topLeft() + buttons.front();
            }
            return yes.has_value();
        },
        BOUND_S))
        << pet.log_text() << desktop.stacking_report();
    save(box, "coding_agents_claude_consent.png");
    EXPECT_EQ(pet::testing::get_json(settings), original) << "nothing written before the answer";
    desktop.click(*yes);
    ASSERT_TRUE(pet.wait_for_log("Agent 监视器 [claude] 已启动", BOUND_S)) << pet.log_text();
    EXPECT_TRUE(desktop.windows_titled(CONSENT_TITLE).empty());
    EXPECT_EQ(pet::testing::get_json(config_file())["agent_link"]["claude"], true);

    json::Json installed = pet::testing::get_json(settings);
    EXPECT_EQ(installed["model"], "opus");
    json::Json& pre_tool_use = installed["hooks"]["PreToolUse"];
    ASSERT_EQ(pre_tool_use.size(), 2u) << installed.dump(2);
    EXPECT_EQ(pre_tool_use[0], users_entry);
    EXPECT_EQ(pre_tool_use[1].value("x-kyv-pet", false), true) << installed.dump(2);
    for (const char* event :
         {"PostToolUse", "PostToolUseFailure", "Stop", "SessionStart", "UserPromptSubmit"}) {
        EXPECT_EQ(installed["hooks"][event].size(), 1u) << event;
    }
    const QString command =
        QString::fromStdString(pre_tool_use[1]["hooks"][0].value("command", std::string()));

    // What the pet said at its start has gone, so that a bubble seen later
    // is the agent's.
    ASSERT_TRUE(testing::bubble_gone(desktop, 60.0));
    QProcess hook;
    hook.start("/bin/sh", {"-c", command});
    ASSERT_TRUE(hook.waitForStarted(30'000)) << command.toStdString();
    hook.write(QByteArray(R"({"tool_name":"Bash"})"));
    hook.closeWriteChannel();
    ASSERT_TRUE(hook.waitForFinished(30'000)) << command.toStdString();
    EXPECT_EQ(hook.exitCode(), 0) << hook.readAllStandardError().toStdString();
    EXPECT_TRUE(pet.wait_for_log("Agent 状态变更 [claude]: working", BOUND_S)) << pet.log_text();
    EXPECT_TRUE(testing::bubble_shown(desktop, 30.0, "coding_agents_claude_bubble.png"))
        << pet.log_text();
    EXPECT_EQ(pet.terminate(BOUND_S), 0);

    QProcess cleanup;
    auto env = testing::program_environment(data_);
    env.insert("HOME", QString::fromStdString(home_.string()));
    cleanup.setProcessEnvironment(env);
    cleanup.start(testing::program_path(), {"--uninstall-cleanup"});
    ASSERT_TRUE(cleanup.waitForFinished(int(BOUND_S * 1000)));
    const std::string out = cleanup.readAllStandardOutput().toStdString();
    EXPECT_EQ(cleanup.exitCode(), 0) << out;
    EXPECT_NE(out.find("claude_hooks = ok"), std::string::npos) << out;
    EXPECT_EQ(pet::testing::get_json(settings), original);
}

// Cursor and OpenCode, switched on in the configuration: what the agent
// writes in the user's home makes the pet work and speak.
struct ReadAgent {
    const char* key;
    // Before the pet starts, the agent's files as an installed agent has
    // them; gives one step of the agent's work with a tool.
    std::function<std::function<void()>(const fs::path& home)> install;
};

// Named by its key in test names, which must read the same in every run.
void PrintTo(const ReadAgent& agent, std::ostream* out) {
    *out << agent.key;
}

void append_line(const fs::path& file, const std::string& line) {
    std::ofstream(file, std::ios::app) << line << "\n";
}

const ReadAgent READ_AGENTS[] = {
    {"cursor",
     [](const fs::path& home) -> std::function<void()> {
         const fs::path transcript =
             home / ".cursor/projects/home-me-app/agent-transcripts/chat-1.jsonl";
         fs::create_directories(transcript.parent_path());
         append_line(transcript, R"({"role":"user","message":{"content":"hi"}})");
         return [transcript] {
             append_line(
                 transcript,
                 R"({"role":"assistant","message":{"content":[{"type":"tool_use","name":"Bash"}]}})");
         };
     }},
    {"opencode",
     [](const fs::path& home) -> std::function<void()> {
         const fs::path file = home / ".local/share/opencode/opencode.db";
         fs::create_directories(file.parent_path());
         // Open all along, as OpenCode keeps it.
         auto db = std::make_shared<pet::testing::OpenCodeDb>(file, "WAL");
         db->session("top");
         db->event("session.created", R"({"sessionID":"top"})");
         return [db] {
             db->event("message.part.updated",
                       R"({"sessionID":"top","part":{"type":"step-start"}})");
             db->event("message.part.updated",
                       R"({"sessionID":"top","part":{"type":"tool","tool":"bash"}})");
         };
     }},
};

class DesktopReadAgents : public DesktopCodingAgents,
                          public ::testing::WithParamInterface<ReadAgent> {};

TEST_P(DesktopReadAgents, WhatTheAgentWritesMakesThePetWorkAndSpeak) {
    const ReadAgent& agent = GetParam();
    const std::function<void()> work = agent.install(home_);
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    pet::testing::put_json(config_file(), {{"agent_link", {{agent.key, true}}}});
    PetProgram pet(desktop, data_, {}, {{"HOME", home_.string()}});
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    const std::string key = agent.key;
    ASSERT_TRUE(pet.wait_for_log("Agent 监视器 [" + key + "] 已启动", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(testing::pet_seen_on_floor(desktop, FLOOR_RECT, FLOOR_COLOUR, BOUND_S));
    // What the pet said at its start has gone, so that a bubble seen later
    // is the agent's.
    ASSERT_TRUE(testing::bubble_gone(desktop, 60.0));

    EXPECT_TRUE(repeat_until_logged(pet, work, "Agent 状态变更 [" + key + "]: working"))
        << pet.log_text();
    EXPECT_TRUE(testing::bubble_shown(desktop, 30.0, "coding_agents_" + key + "_bubble.png"))
        << pet.log_text();
    EXPECT_EQ(pet.terminate(BOUND_S), 0);
}

INSTANTIATE_TEST_SUITE_P(Agents, DesktopReadAgents, ::testing::ValuesIn(READ_AGENTS),
                         [](const ::testing::TestParamInfo<ReadAgent>& info) {
                             return std::string(info.param.key);
                         });

}  // namespace
}  // namespace pet::app
