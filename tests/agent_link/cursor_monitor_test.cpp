// Cursor's transcript folders: which transcripts are read, and from where.
#include "pet/agent_link/cursor_monitor.h"

#include <QObject>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"
#include "tests/support/temp_data_dir.h"

namespace pet::agent_link {
namespace {

namespace fs = std::filesystem;

double wall_now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void set_modified(const fs::path& path, double seconds) {
    const timespec when{static_cast<time_t>(seconds), 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void append(const fs::path& path, const std::string& line) {
    std::ofstream(path, std::ios::app) << line << "\n";
}

std::string tool_line(const std::string& tool) {
    return R"({"role":"assistant","message":{"content":[{"type":"tool_use","name":")" + tool +
           R"("}]}})";
}

class PolledCursor : public CursorMonitor {
  public:
    PolledCursor(const fs::path& config_dir, const fs::path& base, std::function<double()> clock)
        : CursorMonitor(config_dir, nullptr, base, std::move(clock)) {
        QObject::connect(this, &BaseAgentMonitor::state_event, [this](const AgentEvent& event) {
            states.push_back(event.state.toStdString());
        });
        QObject::connect(this, &BaseAgentMonitor::activity_event, [this](const AgentEvent& event) {
            tools.insert(event.tool.toStdString());
        });
    }
    void poll_now() { poll_once(); }
    std::vector<std::string> states;
    std::set<std::string> tools;
};

class CursorTest : public pet::testing::DataDirTest {
  protected:
    fs::path base_ = data_.root() / "home" / ".cursor" / "projects";
    pet::testing::FakeClock clock_{wall_now()};

    fs::path transcript(const std::string& project, const std::string& name = "chat") {
        const fs::path path = base_ / project / "agent-transcripts" / (name + ".jsonl");
        fs::create_directories(path.parent_path());
        std::ofstream(path) << R"({"role":"user"})"
                            << "\n";
        return path;
    }
};

TEST_F(CursorTest, OnlyTheFiftyNewestTranscriptsOfTheLastDayAreRead) {
    std::vector<fs::path> files;
    for (int i = 0; i < 60; ++i) {
        files.push_back(transcript("p" + std::to_string(i)));
        set_modified(files.back(), clock_.now() - 100 - i);
    }
    const fs::path stale = transcript("stale");
    set_modified(stale, clock_.now() - 25 * 3600);
    // Not a transcript: outside any transcript folder.
    data_.write_file(fs::relative(base_ / "p0" / "notes.jsonl", data_.root()), "");

    PolledCursor monitor(data_.root() / "pet", base_, clock_.fn());
    monitor.poll_now();
    EXPECT_EQ(monitor.reader_count(), 50u);
    EXPECT_TRUE(monitor.tools.empty()) << "what the files held before is history";

    for (int i = 0; i < 60; ++i) {
        append(files[i], tool_line("t" + std::to_string(i)));
    }
    append(stale, tool_line("stale"));
    monitor.poll_now();
    std::set<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        expected.insert("t" + std::to_string(i));
    }
    EXPECT_EQ(monitor.tools, expected);
    EXPECT_EQ(monitor.states, std::vector<std::string>(50, "working"));
}

TEST_F(CursorTest, ATranscriptCreatedBetweenScansIsReadFromTheRescanOn) {
    const fs::path first = transcript("a");
    PolledCursor monitor(data_.root() / "pet", base_, clock_.fn());
    monitor.poll_now();

    const fs::path later = transcript("b");
    append(later, tool_line("before-rescan"));
    clock_.advance(10);
    monitor.poll_now();
    append(first, R"({"role":"assistant","message":{"content":[{"type":"text"}]}})");
    clock_.advance(20);
    monitor.poll_now();  // the rescan finds `later` at its end
    append(later, tool_line("after-rescan"));
    append(later, "not json");
    append(later, R"({"role":"user"})");
    monitor.poll_now();
    EXPECT_EQ(monitor.tools, std::set<std::string>{"after-rescan"});
    EXPECT_EQ(monitor.states, (std::vector<std::string>{"idle", "working", "thinking"}));
}

}  // namespace
}  // namespace pet::agent_link
