// The uninstall cleanup: its result lines as a table, and the program file
// run as the installer runs it, on a temporary home.
#include "pet/app/uninstall_cleanup.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QProcess>

#include "pet/app/autostart.h"
#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "pet/config/config.h"
#include "tests/app/program_process.h"
#include "tests/support/temp_data_dir.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using pet::testing::read_file;

constexpr int PROCESS_BOUND_MS = 120'000;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(UninstallCleanup, ResultLinesAndExitCodes) {
    using S = StepOutcome;
    struct Case {
        const char* label;
        UninstallResult result;
        std::vector<std::string> lines;
        int exit_code;
    };
    const Case cases[] = {
        {"all done",
         {{{"autostart", S::Done}, {"claude_hooks", S::Done}, {"kyv_bridge", S::Done}}, {}},
         {"kyv-pet 卸载清理结果：", "  autostart = ok", "  claude_hooks = ok", "  kyv_bridge = ok",
          "  结论：全部完成"},
         0},
        {"links used elsewhere",
         {{{"autostart", S::Done}, {"claude_hooks", S::Skipped}, {"kyv_bridge", S::Skipped}}, {}},
         {"kyv-pet 卸载清理结果：", "  autostart = ok",
          "  claude_hooks = skipped（其他实例仍在使用，保留）",
          "  kyv_bridge = skipped（其他实例仍在使用，保留）", "  结论：全部完成"},
         0},
        {"two failed",
         {{{"autostart", S::Failed}, {"claude_hooks", S::Done}, {"kyv_bridge", S::Failed}}, {}},
         {"kyv-pet 卸载清理结果：", "  autostart = failed", "  claude_hooks = ok",
          "  kyv_bridge = failed", "  结论：有步骤失败（autostart、kyv_bridge）"},
         1},
        {"the cleanup itself failed",
         {{}, std::string("runtime_error: boom")},
         {"kyv-pet 卸载清理结果：", "  清理执行失败：runtime_error: boom",
          "  结论：清理异常，见上面错误"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(uninstall_result_lines(c.result), c.lines);
        EXPECT_EQ(c.result.exit_code(), c.exit_code);
    }
}

// Steps that ask another installation first, and an error that ends them.
TEST(UninstallCleanup, StepsSkipWhatOthersUseAndStopAtAnError) {
    struct Agents : AgentLinkCleanupPort {
        bool other_instances_use_agent(const ConfigView&, std::string_view key) override {
            return key == "kyv";
        }
        bool uninstall_hooks() override { return false; }
        bool uninstall_bridge() override { throw std::logic_error("must not run"); }
    };
    pet::testing::TempDataDir data;
    std::vector<std::string> printed;
    UninstallDeps deps;
    deps.load_config = [] { return std::shared_ptr<ConfigView>(); };
    deps.disable_autostart = [] { return true; };
    deps.agents = std::make_shared<Agents>();
    auto config = std::make_shared<Config>(data.config_home(), std::string());
    const UninstallResult result = run_uninstall_steps(*config, deps);
    EXPECT_EQ(uninstall_result_lines(result),
              (std::vector<std::string>{"kyv-pet 卸载清理结果：", "  autostart = ok",
                                        "  claude_hooks = failed",
                                        "  kyv_bridge = skipped（其他实例仍在使用，保留）",
                                        "  结论：有步骤失败（claude_hooks）"}));

    deps.disable_autostart = []() -> bool { throw std::runtime_error("disk gone"); };
    const UninstallResult broken = run_uninstall_steps(*config, deps);
    EXPECT_TRUE(broken.steps.empty());
    EXPECT_EQ(broken.error, "runtime_error: disk gone");
}

class UninstallProgram : public ::testing::Test {
  protected:
    // The installer's run: a home of the test's own, the configuration
    // home inside it.
    int run(const QStringList& extra, std::string* out,
            const std::optional<QString>& instance = std::nullopt) {
        QProcess process;
        auto env = testing::program_environment(data_);
        env.insert("HOME", QString::fromStdString(home().string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home() / ".config").string()));
        if (instance) {
            env.insert("KYV_PET_INSTANCE", *instance);
        } else {
            env.remove("KYV_PET_INSTANCE");
        }
        process.setProcessEnvironment(env);
        process.start(testing::program_path(), QStringList{"--uninstall-cleanup"} + extra);
        if (!process.waitForFinished(PROCESS_BOUND_MS)) {
            process.kill();
            process.waitForFinished(10'000);
            return -1;
        }
        *out = process.readAllStandardOutput().toStdString();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    fs::path home() const { return data_.root() / "home"; }
    fs::path entry() const {
        return home() / ".config" / "autostart" / (autostart_label(app_folder_name()) + ".desktop");
    }
    fs::path record() const {
        return home() / ".config" / app_folder_name() / UNINSTALL_RESULT_LOG_NAME;
    }

    pet::testing::TempDataDir data_;
};

TEST_F(UninstallProgram, RemovesTheAutostartEntryAndRecordsTheResult) {
    fs::create_directories(entry().parent_path());
    data_.write_file(fs::relative(entry(), data_.root()), "[Desktop Entry]\n");
    std::string out;
    // The first kind option decides, whatever follows.
    ASSERT_EQ(run({"--settings", "--instance", "../x"}, &out), 0) << out;
    const std::vector<std::string> expected = {"kyv-pet 卸载清理结果：", "  autostart = ok",
                                               "  claude_hooks = ok", "  kyv_bridge = ok",
                                               "  结论：全部完成"};
    EXPECT_EQ(lines_of(out), expected);
    EXPECT_FALSE(fs::exists(entry()));

    // Again: nothing left to remove is still done; each run appends.
    ASSERT_EQ(run({}, &out), 0) << out;
    const auto record_lines = lines_of(read_file(record()));
    ASSERT_EQ(record_lines.size(), 2 * (expected.size() + 1)) << read_file(record());
    for (const std::size_t at : {std::size_t(0), expected.size() + 1}) {
        const std::string& header = record_lines[at];
        EXPECT_TRUE(header.starts_with("[")) << header;
        EXPECT_TRUE(header.ends_with(" exit=0")) << header;
        EXPECT_NE(header.find("] pid="), std::string::npos) << header;
        EXPECT_EQ(std::vector<std::string>(record_lines.begin() + long(at) + 1,
                                           record_lines.begin() + long(at + 1 + expected.size())),
                  expected);
    }
}

TEST_F(UninstallProgram, AnEntryThatCannotBeRemovedFailsTheStep) {
    // A folder where the entry file should be cannot be deleted as a file.
    fs::create_directories(entry() / "inside");
    std::string out;
    EXPECT_EQ(run({}, &out), 1) << out;
    EXPECT_EQ(lines_of(out),
              (std::vector<std::string>{"kyv-pet 卸载清理结果：", "  autostart = failed",
                                        "  claude_hooks = ok", "  kyv_bridge = ok",
                                        "  结论：有步骤失败（autostart）"}));
    EXPECT_NE(read_file(record()).find(" exit=1\n"), std::string::npos);
}

// The identity from the environment names a file of the data folder, so it
// is held to the rule of --instance: a path is refused before any file is
// touched.
TEST_F(UninstallProgram, AnIdentityThatIsAPathIsRefused) {
    std::string out;
    EXPECT_EQ(run({}, &out, QString("../elsewhere")), 1) << out;
    const auto lines = lines_of(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(lines[0], "kyv-pet 卸载清理结果：");
    EXPECT_TRUE(
        lines[1].starts_with("  清理执行失败：配置不可读：invalid_argument: 无效的 "
                             "KYV_PET_INSTANCE 参数"))
        << lines[1];
    EXPECT_EQ(lines[2], "  结论：清理异常，见上面错误");
    EXPECT_FALSE(fs::exists(home())) << "no record, no folder";

    // A slot identity is a configuration of its own and runs the steps.
    EXPECT_EQ(run({}, &out, QString(" slot-2 ")), 0) << out;
}

// Claude Code's settings of the user: the pet's hook entries go, the
// user's stay; while another installation has the link on, nothing goes.
TEST_F(UninstallProgram, RemovesOnlyThePetsClaudeHooksUnlessAnotherInstallationUsesThem) {
    const fs::path settings = home() / ".claude" / "settings.json";
    const std::string users_entry =
        R"({"matcher": "Bash", "hooks": [{"type": "command", "command": "lint.sh"}]})";
    const std::string pets_entry =
        R"({"matcher": "", "hooks": [{"type": "command", "command": "'python3' '/x/claude_event_hook.py' Stop"}], "x-kyv-pet": true})";
    const std::string original = R"({"model": "opus", "hooks": {"PreToolUse": [)" + users_entry +
                                 ", " + pets_entry + R"(], "Stop": [)" + pets_entry + "]}}";
    fs::create_directories(settings.parent_path());
    data_.write_file(fs::relative(settings, data_.root()), original);

    // A sibling build variant still has Claude Code switched on.
    const fs::path sibling = home() / ".config" / "kyv-pet-standalone-other" / "config.json";
    data_.write_file(fs::relative(sibling, data_.root()), R"({"agent_link": {"claude": true}})");
    std::string out;
    ASSERT_EQ(run({}, &out), 0) << out;
    EXPECT_NE(out.find("claude_hooks = skipped（其他实例仍在使用，保留）"), std::string::npos)
        << out;
    EXPECT_EQ(read_file(settings), original);

    fs::remove(sibling);
    ASSERT_EQ(run({}, &out), 0) << out;
    EXPECT_NE(out.find("claude_hooks = ok"), std::string::npos) << out;
    EXPECT_EQ(json::parse(read_file(settings)),
              json::parse(R"({"model": "opus", "hooks": {"PreToolUse": [)" + users_entry + "]}}"));
}

}  // namespace
}  // namespace pet::app
