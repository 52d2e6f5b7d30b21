// Switching the built-in coding agents on and off through the link manager,
// under a temporary home: Claude Code's consent box and hooks, Cursor and
// OpenCode without a dialog, and what their real monitors then report.
#include <QString>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pet/agent_link/agent_link_manager.h"
#include "pet/agent_link/base_agent_monitor.h"
#include "pet/agent_link/claude_code_monitor.h"
#include "pet/config/config.h"
#include "pet/dialogs/dialog_presenter.h"
#include "tests/agent_link/link_test_doubles.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/opencode_db_fixture.h"
#include "tests/support/process_events_until.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_data_dir.h"

namespace pet::agent_link {
namespace {

namespace fs = std::filesystem;
using json::Json;

const QString CLAUDE = QStringLiteral("claude");
constexpr int YES = 0;
constexpr int NO = 1;

// The user's own hook, which must survive every edit of the pet.
const std::string USER_SETTINGS =
    R"({"model": "opus", "hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "echo mine"}]}]}})";

class AgentSwitchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cfg_ = std::make_shared<Config>(data_.config_home(), std::string(),
                                        std::make_shared<testing::FakeCredentialStore>());
    }
    void TearDown() override {
        if (manager_) {
            manager_->shutdown();
        }
    }

    void start_manager() {
        manager_ = std::make_unique<AgentLinkManager>(
            testing::recorded_manager_deps(surface_, cfg_, clock_));
    }

    fs::path settings_file() const { return home_ / ".claude" / "settings.json"; }
    Json settings() const { return Json::parse(testing::read_file(settings_file())); }
    void write_settings(const std::string& text) const {
        fs::create_directories(settings_file().parent_path());
        std::ofstream(settings_file()) << text;
    }
    bool stored_on(const QString& key) const {
        const Json link = cfg_->get("agent_link", Json::object());
        return link.is_object() && link.value(key.toStdString(), false) == true;
    }
    bool running(const QString& key) const { return manager_->monitor(key)->running(); }

    // Writes one more line or row each round until the agent's state has
    // reached the manager: whatever was there before the monitor took its
    // starting point is history to it.
    bool write_until_busy(const std::function<void()>& write_one) {
        for (int round = 0; round < 20; ++round) {
            write_one();
            if (testing::process_events_until([&] { return manager_->any_busy(); }, 1000)) {
                return true;
            }
        }
        return false;
    }

    testing::TempDataDir data_;
    fs::path home_ = data_.root() / "home";
    testing::ScopedEnv home_env_{"HOME", home_.string()};
    test::ScriptedDialogs dialogs_;
    dialogs::ScopedDialogPresenter presenter_{dialogs_};
    std::shared_ptr<Config> cfg_;
    testing::FakeClock clock_;
    testing::RecordingLinkSurface surface_;
    std::unique_ptr<AgentLinkManager> manager_;
};

TEST_F(AgentSwitchTest, ClaudeHooksGoInOnlyAfterTheUserAgrees) {
    write_settings(USER_SETTINGS);
    start_manager();

    dialogs_.box_answers = {NO};
    EXPECT_FALSE(manager_->set_enabled(CLAUDE, true));
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].title, "开启 Claude Code 联动");
    EXPECT_EQ(dialogs_.boxes[0].text,
              "开启联动需要在 ~/.claude/settings.json 中配置事件 hooks，\n"
              "用于在 Agent 干活时同步通知桌宠播放对应动作。\n\n"
              "是否允许注入 hooks 配置？（关闭联动时会自动移除）");
    EXPECT_EQ(testing::read_file(settings_file()), USER_SETTINGS);
    // Closing the box is no consent either.
    EXPECT_FALSE(manager_->set_enabled(CLAUDE, true));
    EXPECT_EQ(testing::read_file(settings_file()), USER_SETTINGS);
    EXPECT_FALSE(stored_on(CLAUDE));
    EXPECT_FALSE(running(CLAUDE));

    dialogs_.box_answers = {YES};
    EXPECT_TRUE(manager_->set_enabled(CLAUDE, true));
    const Json pre_tool_use = settings()["hooks"]["PreToolUse"];
    ASSERT_EQ(pre_tool_use.size(), 2u);
    EXPECT_EQ(pre_tool_use[0]["hooks"][0]["command"], "echo mine");
    EXPECT_TRUE(ClaudeCodeMonitor::is_our_hook_entry(pre_tool_use[1]));
    EXPECT_EQ(settings()["model"], "opus");
    for (std::string_view event : ClaudeCodeMonitor::HOOK_EVENTS) {
        EXPECT_TRUE(settings()["hooks"].contains(std::string(event))) << event;
    }
    EXPECT_TRUE(stored_on(CLAUDE));
    EXPECT_TRUE(running(CLAUDE));
}

TEST_F(AgentSwitchTest, HooksThatCannotBeWrittenKeepClaudeOffWithAWarning) {
    const std::string broken = R"({"hooks": )";
    write_settings(broken);
    start_manager();
    dialogs_.box_answers = {YES};
    EXPECT_FALSE(manager_->set_enabled(CLAUDE, true));
    ASSERT_EQ(dialogs_.boxes.size(), 2u);
    EXPECT_EQ(dialogs_.boxes[1].icon, dialogs::BoxIcon::warning);
    EXPECT_EQ(dialogs_.boxes[1].title, "开启 Claude Code 联动");
    EXPECT_EQ(dialogs_.boxes[1].text, "hooks 配置写入失败，联动未开启。\n可查看日志了解详情。");
    EXPECT_EQ(testing::read_file(settings_file()), broken);
    EXPECT_FALSE(stored_on(CLAUDE));
    EXPECT_FALSE(running(CLAUDE));
}

TEST_F(AgentSwitchTest, SwitchingClaudeOffRemovesThePetsHooksUnlessAnotherInstallationUsesThem) {
    write_settings(USER_SETTINGS);
    start_manager();
    dialogs_.box_answers = {YES};
    ASSERT_TRUE(manager_->set_enabled(CLAUDE, true));
    const std::string installed = testing::read_file(settings_file());

    // An older separately configured instance beside this one has it on.
    const fs::path other = cfg_->dir() / "config-work.json";
    std::ofstream(other) << R"({"agent_link": {"claude": true}})";
    {
        testing::CapturedLog log;
        EXPECT_TRUE(manager_->set_enabled(CLAUDE, false));
        EXPECT_EQ(log.count_containing("其他实例仍在使用 Claude 联动，保留 hooks"), 1);
    }
    EXPECT_EQ(testing::read_file(settings_file()), installed);
    EXPECT_FALSE(stored_on(CLAUDE));
    EXPECT_FALSE(running(CLAUDE));

    fs::remove(other);
    dialogs_.box_answers = {YES};
    ASSERT_TRUE(manager_->set_enabled(CLAUDE, true));
    EXPECT_TRUE(manager_->set_enabled(CLAUDE, false));
    EXPECT_EQ(settings(), Json::parse(USER_SETTINGS));
    EXPECT_TRUE(surface_.bubbles().empty());
}

TEST_F(AgentSwitchTest, AFailedRemovalStillSwitchesClaudeOffAndTellsTheUser) {
    write_settings(USER_SETTINGS);
    start_manager();
    dialogs_.box_answers = {YES};
    ASSERT_TRUE(manager_->set_enabled(CLAUDE, true));
    // The user broke the file while the link was on.
    write_settings(R"({"hooks": )");

    EXPECT_TRUE(manager_->set_enabled(CLAUDE, false));
    EXPECT_EQ(surface_.bubbles(),
              std::vector<QString>{QStringLiteral(
                  "bubble Claude hooks 卸载未完全成功，可手动检查 ~/.claude/settings.json")});
    EXPECT_FALSE(stored_on(CLAUDE));
    EXPECT_FALSE(running(CLAUDE));
}

TEST_F(AgentSwitchTest, CursorAndOpenCodeNeedNoDialogAndSayWhenTheyAreNotInstalled) {
    struct Case {
        const char* key;
        const char* name;
        fs::path installed;  // below the home
        bool is_file;
    };
    const Case cases[] = {
        {"cursor", "Cursor", ".cursor/projects", false},
        {"opencode", "OpenCode", ".local/share/opencode/opencode.db", true},
    };
    start_manager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        const QString name = QString::fromLatin1(c.name);
        surface_.calls.clear();
        EXPECT_TRUE(manager_->set_enabled(key, true));
        EXPECT_TRUE(stored_on(key));
        EXPECT_TRUE(running(key));
        EXPECT_EQ(surface_.bubbles(),
                  std::vector<QString>{"bubble 已开启 " + name + " 联动监听，但没检测到本机安装 " +
                                       name + "——装了它我才能感知到哦"});

        ASSERT_TRUE(manager_->set_enabled(key, false));
        EXPECT_FALSE(running(key));
        const fs::path installed = home_ / c.installed;
        if (c.is_file) {
            data_.write_file(fs::relative(installed, data_.root()), "");
        } else {
            fs::create_directories(installed);
        }
        surface_.calls.clear();
        EXPECT_TRUE(manager_->set_enabled(key, true));
        EXPECT_TRUE(surface_.bubbles().empty());
    }
    EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(AgentSwitchTest, ACursorTranscriptLineMovesThePetOnceSwitchedOn) {
    const fs::path transcript =
        home_ / ".cursor" / "projects" / "app" / "agent-transcripts" / "chat.jsonl";
    fs::create_directories(transcript.parent_path());
    std::ofstream(transcript) << R"({"role":"user"})"
                              << "\n";
    start_manager();
    ASSERT_TRUE(manager_->set_enabled(QStringLiteral("cursor"), true));
    EXPECT_TRUE(write_until_busy([&] {
        std::ofstream(transcript, std::ios::app)
            << R"({"role":"assistant","message":{"content":[{"type":"tool_use","name":"Edit"}]}})"
            << "\n";
    }));
    EXPECT_FALSE(surface_.anims().empty());
}

TEST_F(AgentSwitchTest, AnOpenCodeRowMovesThePetOnceSwitchedOn) {
    const fs::path database = home_ / ".local" / "share" / "opencode" / "opencode.db";
    fs::create_directories(database.parent_path());
    testing::OpenCodeDb db(database, "WAL");
    db.session("top");
    start_manager();
    ASSERT_TRUE(manager_->set_enabled(QStringLiteral("opencode"), true));
    EXPECT_TRUE(write_until_busy([&] {
        db.event("message.part.updated", R"({"sessionID":"top","part":{"type":"reasoning"}})");
    }));
    EXPECT_FALSE(surface_.anims().empty());
}

}  // namespace
}  // namespace pet::agent_link
