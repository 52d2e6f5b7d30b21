// Claude Code's hooks: the pet's entries in the user's settings file beside
// the user's own, the file's safe replacement, and the installed command
// run as Claude Code runs it, through the POSIX shell.
#include "pet/agent_link/claude_code_monitor.h"

#include <QObject>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pet/agent_link/claude_hook_script.h"
#include "pet/agent_link/claude_settings_file.h"
#include "tests/support/process_events_until.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_data_dir.h"

extern char** environ;

namespace pet::agent_link {
namespace {

namespace fs = std::filesystem;
using json::Json;
using pet::testing::read_file;

constexpr int BOUND_MS = 15000;

class ClaudeHooksTest : public pet::testing::DataDirTest {
  protected:
    fs::path events_file_ = data_.root() / "pet" / "agent-events" / "claude.jsonl";
    fs::path settings_ = data_.root() / "home" / ".claude" / "settings.json";

    void write_settings(const std::string& text) {
        fs::create_directories(settings_.parent_path());
        std::ofstream(settings_, std::ios::binary) << text;
    }
    Json settings() const { return json::parse(read_file(settings_)); }
    std::string command(std::string_view event) const {
        return build_hook_command(HOOK_COMMAND_TEMPLATE,
                                  events_file_.parent_path() / HOOK_SCRIPT_NAME, event);
    }
    Json our_entry(std::string_view event) const {
        return Json{
            {"matcher", ""},
            {"hooks", Json::array({Json{{"type", "command"}, {"command", command(event)}}})},
            {"x-kyv-pet", true}};
    }
};

const Json USER_ENTRY = {
    {"matcher", "Bash"},
    {"hooks", Json::array({Json{{"type", "command"}, {"command", "lint.sh"}}})}};

TEST_F(ClaudeHooksTest, InstallKeepsTheUsersEntriesAndOrderAndAddsOnePetEntryPerEvent) {
    const Json flagless_old = {
        {"matcher", ""},
        {"hooks", Json::array({Json{
                      {"type", "command"},
                      {"command", "powershell -File \"C:\\x\\claude_event_hook.ps1\" Stop"}}})}};
    Json original = Json::object();
    original["model"] = "opus";
    original["hooks"] = Json::object();
    original["hooks"]["Notification"] = Json::array({USER_ENTRY});
    original["hooks"]["PreToolUse"] = Json::array({USER_ENTRY});
    original["hooks"]["Stop"] = Json::array({flagless_old});
    original["env"] = Json{{"A", "中文"}};
    write_settings(original.dump(4));
    ::chmod(settings_.c_str(), 0640);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(ClaudeCodeMonitor::install_hooks(events_file_, settings_));
        const Json now = settings();
        std::vector<std::string> top_keys;
        for (const auto& [key, value] : now.items()) {
            top_keys.push_back(key);
        }
        EXPECT_EQ(top_keys, (std::vector<std::string>{"model", "hooks", "env"}));
        EXPECT_EQ(now["env"], original["env"]);
        const Json& hooks = now["hooks"];
        EXPECT_EQ(hooks["Notification"], Json::array({USER_ENTRY}));
        EXPECT_EQ(hooks["PreToolUse"], Json::array({USER_ENTRY, our_entry("PreToolUse")}));
        EXPECT_EQ(hooks["Stop"], Json::array({our_entry("Stop")})) << "the old entry is replaced";
        for (const auto event : ClaudeCodeMonitor::HOOK_EVENTS) {
            int ours = 0;
            for (const Json& entry : hooks[std::string(event)]) {
                ours += ClaudeCodeMonitor::is_our_hook_entry(entry) ? 1 : 0;
            }
            EXPECT_EQ(ours, 1) << event;
        }
    }
    struct stat info {};
    ASSERT_EQ(::stat(settings_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the file keeps its mode";
    // One backup, of the file before the pet's first change.
    EXPECT_EQ(read_file(settings_backup_path(settings_)), original.dump(4));
    // The script runs with the user's rights: nobody else may change it.
    ASSERT_EQ(::stat((events_file_.parent_path() / HOOK_SCRIPT_NAME).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(events_file_.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Removal leaves only what was the user's; events left empty go.
    ASSERT_TRUE(ClaudeCodeMonitor::uninstall_hooks(settings_));
    Json expected = original;
    expected["hooks"].erase("Stop");
    EXPECT_EQ(settings(), expected);
    EXPECT_EQ(settings_text(settings()), read_file(settings_))
        << "two-space form, no final line end";
}

TEST_F(ClaudeHooksTest, FilesThatAreNotOursToEditStayByteForByte) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"invalid JSON", "{\"hooks\": {\"Stop\": [}"},
        {"a list at the top", "[1, 2]"},
    };
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        write_settings(text);
        EXPECT_FALSE(ClaudeCodeMonitor::install_hooks(events_file_, settings_));
        EXPECT_EQ(read_file(settings_), text);
        EXPECT_EQ(ClaudeCodeMonitor::uninstall_hooks(settings_),
                  std::string(label) == "a list at the top");
        EXPECT_EQ(read_file(settings_), text);
        EXPECT_FALSE(fs::exists(settings_backup_path(settings_)));
    }
    // Nothing of the pet's: removal does not even reformat the user's file.
    const std::string users = "{\n    \"hooks\": {\"Stop\": []},\n    \"x\": 1\n}\n";
    write_settings(users);
    EXPECT_TRUE(ClaudeCodeMonitor::uninstall_hooks(settings_));
    EXPECT_EQ(read_file(settings_), users);
}

TEST_F(ClaudeHooksTest, AMissingFileIsCreatedByInstallAndLeftMissingByRemoval) {
    EXPECT_TRUE(ClaudeCodeMonitor::uninstall_hooks(settings_));
    EXPECT_FALSE(fs::exists(settings_.parent_path()));
    ASSERT_TRUE(ClaudeCodeMonitor::install_hooks(events_file_, settings_));
    EXPECT_EQ(settings()["hooks"].size(), ClaudeCodeMonitor::HOOK_EVENTS.size());
    EXPECT_FALSE(fs::exists(settings_backup_path(settings_))) << "nothing of the user's to keep";
    ASSERT_TRUE(ClaudeCodeMonitor::uninstall_hooks(settings_));
    EXPECT_EQ(settings(), (Json{{"hooks", Json::object()}}));
}

// Claude Code writing its settings while the pet edits them: the pet's
// edit is redone on their text, and a file that never holds still is left
// to its other writer.
TEST_F(ClaudeHooksTest, AWriteInBetweenIsKeptAndTheEditRedone) {
    write_settings(R"({"a": 1})");
    int calls = 0;
    ASSERT_EQ(edit_settings_file(settings_,
                                 [&](Json& document, bool) {
                                     if (++calls == 1) {
                                         std::ofstream(settings_, std::ios::binary)
                                             << R"({"a": 1, "theirs": true})";
                                     }
                                     document["ours"] = true;
                                     return true;
                                 }),
              SettingsEdit::Written);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(settings(), (Json{{"a", 1}, {"theirs", true}, {"ours", true}}));

    EXPECT_THROW(edit_settings_file(
                     settings_,
                     [&](Json& document, bool) {
                         std::ofstream(settings_, std::ios::binary) << Json{{"n", ++calls}}.dump();
                         document["ours"] = true;
                         return true;
                     }),
                 std::runtime_error);
    EXPECT_EQ(settings(), (Json{{"n", calls}}));
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(settings_.parent_path())) {
        leftovers.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(leftovers.size(), 2u) << "the file and its backup, no temporary files";
}

// The script's lines in claude.jsonl.
std::vector<Json> lines_of(const fs::path& file) {
    std::vector<Json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line));
    }
    return lines;
}

// `command` through /bin/sh -c in `folder`, with `input` on its standard
// input; the exit status.
int run_shell(const std::string& command, const std::string& input, const fs::path& folder) {
    const fs::path stdin_file = folder / "hook-input";
    std::ofstream(stdin_file) << input;
    const std::string line = "cd " + shell_quoted(folder.string()) + " && " + command + " < " +
                             shell_quoted(stdin_file.string());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (spawned == 0) {
        ::waitpid(pid, &status, 0);
    }
    fs::remove(stdin_file);
    return status;
}

// Homes whose paths the shell would read as code if they were pasted in.
TEST_F(ClaudeHooksTest, TheInstalledCommandRunsUnderOddHomePathsAndTheMonitorSeesIt) {
    for (const std::string& home :
         {std::string("plain"), std::string("we \"ird $HOME `touch injected` it's")}) {
        SCOPED_TRACE(home);
        const pet::testing::ScopedEnv home_env("HOME", (data_.root() / home).string());
        const fs::path settings = data_.root() / home / ".claude" / "settings.json";
        ASSERT_EQ(ClaudeCodeMonitor::get_settings_path(), settings);
        ClaudeCodeMonitor monitor("claude", data_.root() / home / ".config" / "kyv-pet");
        ASSERT_TRUE(ClaudeCodeMonitor::install_hooks(monitor.events_file()));
        std::vector<AgentEvent> received;
        QObject context;
        QObject::connect(&monitor, &BaseAgentMonitor::state_event, &context,
                         [&](const AgentEvent& event) { received.push_back(event); });
        QObject::connect(&monitor, &BaseAgentMonitor::activity_event, &context,
                         [&](const AgentEvent& event) { received.push_back(event); });
        ASSERT_TRUE(monitor.start());

        const auto command =
            json::parse(read_file(settings))["hooks"]["PreToolUse"][0]["hooks"][0]["command"]
                .get<std::string>();
        ASSERT_EQ(run_shell(command, R"({"tool_name":"Bash"})", data_.root()), 0) << command;
        ASSERT_TRUE(
            pet::testing::process_events_until([&] { return received.size() >= 2; }, BOUND_MS));
        EXPECT_EQ(received[0].kind, AgentEventKind::Tool);
        EXPECT_EQ(received[0].tool, "Bash");
        EXPECT_EQ(received[1].state, "working");
        EXPECT_FALSE(fs::exists(data_.root() / "injected")) << "nothing of the path ran";

        const auto lines = lines_of(monitor.events_file());
        ASSERT_EQ(lines.size(), 1u);
        std::vector<std::string> keys;
        for (const auto& [key, value] : lines[0].items()) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"ts", "agent", "event", "tool"}));
        EXPECT_TRUE(lines[0]["ts"].is_number_float());
        EXPECT_EQ(lines[0]["event"], "PreToolUse");
    }
}

// Run by hand from a terminal: no event, and standard input left alone.
TEST_F(ClaudeHooksTest, TheScriptWithoutAnArgumentOnATerminalWritesUnknown) {
    const HookScript script = ensure_hook_script(events_file_);
    int controller = -1;
    int terminal = -1;
    ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal, 0);
    const std::string path = script.script.string();
    const char* argv[] = {"python3", path.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char**>(argv), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    ::waitpid(pid, &status, 0);
    ::close(terminal);
    ::close(controller);
    EXPECT_EQ(status, 0);
    const auto lines = lines_of(events_file_);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"], "unknown");
    EXPECT_FALSE(lines[0].contains("tool"));
    EXPECT_EQ(lines[0]["agent"], "claude");

    // Input that is no JSON object is ignored, never a failure.
    for (const std::string input : {"", "not json", "[1]", R"({"tool_name":""})"}) {
        EXPECT_EQ(run_shell(build_hook_command(script.command_template, script.script, "Stop"),
                            input, data_.root()),
                  0);
    }
    const auto more = lines_of(events_file_);
    ASSERT_EQ(more.size(), 5u);
    for (std::size_t at = 1; at < more.size(); ++at) {
        EXPECT_EQ(more[at]["event"], "Stop");
        EXPECT_FALSE(more[at].contains("tool"));
    }
}

}  // namespace
}  // namespace pet::agent_link
