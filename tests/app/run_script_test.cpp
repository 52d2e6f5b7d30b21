// ./run.sh without a display: its own Xvfb and compositor, the pet on
// them, screenshots in the folder it was given, and nothing left running
// after Ctrl+C.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <QProcess>

#include <unistd.h>

#include "pet/base/data_dir.h"
#include "tests/app/program_process.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using testing::wait_until;

// The session of every process below run.sh: its id is run.sh's pid.
std::set<pid_t> processes_in_session(pid_t session) {
    std::set<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // pid (comm) state ppid pgrp session ...; comm may hold blanks.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        long ppid = 0, pgrp = 0, sid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &sid) ==
                4 &&
            sid == session && state != 'Z') {
            found.insert(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

bool has_screenshot(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("shot-", 0) == 0 && name.ends_with(".png") && entry.file_size() > 0) {
            return true;
        }
    }
    return false;
}

bool pet_reached_event_loop(const fs::path& data_folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(data_folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pet-", 0) == 0 && name.ends_with(".log") &&
            pet::testing::read_file(entry.path()).find("进入事件循环") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Kills whatever of the run is still there, also when an assertion failed.
struct SessionReaper {
    pid_t session = -1;
    ~SessionReaper() {
        if (session > 0) {
            ::kill(-session, SIGKILL);
        }
    }
};

TEST(RunScript, HeadlessRunShootsTheScreenAndCtrlCLeavesNothingRunning) {
    pet::testing::TempDataDir data;
    const fs::path shots = data.root() / "shots";
    auto env = testing::program_environment(data, "");
    env.insert("PET_RUN_BINARY", testing::program_path());
    env.insert("PET_RUN_SHOTS_DIR", QString::fromStdString(shots.string()));
    env.insert("PET_RUN_SHOT_SECONDS", "1");
    env.insert("PET_RUN_SCREEN", "640x480");
    // Only matters in a sanitized build: the leak report of a system library
    // would fail the test although none of our code leaked.
    const QString suppressions =
        "suppressions=" + QString(PET_SOURCE_ROOT) + "/tests/app/third_party_leaks.supp";
    const QString lsan = env.value("LSAN_OPTIONS");
    env.insert("LSAN_OPTIONS", lsan.isEmpty() ? suppressions : lsan + ":" + suppressions);

    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    // A session of its own: every process the script starts can be found,
    // and killed, through it.
    run.setChildProcessModifier([] { ::setsid(); });
    run.start("bash", {QString(PET_SOURCE_ROOT) + "/run.sh"});
    ASSERT_TRUE(run.waitForStarted(60'000));
    SessionReaper reaper{static_cast<pid_t>(run.processId())};

    const bool shot = wait_until(
        [&] { return has_screenshot(shots) || run.state() == QProcess::NotRunning; }, 180.0);
    ASSERT_TRUE(shot && has_screenshot(shots)) << "no screenshot in " << shots;
    // The pet itself runs on the virtual display: it reached its event loop.
    const fs::path data_folder = data.config_home() / APP_DIR_NAME();
    EXPECT_TRUE(wait_until([&] { return pet_reached_event_loop(data_folder); }, 120.0));
    ASSERT_EQ(run.state(), QProcess::Running);

    ::kill(reaper.session, SIGINT);
    ASSERT_TRUE(run.waitForFinished(120'000));
    EXPECT_EQ(run.exitCode(), 130);
    // Reaped children vanish at once; give stragglers of the session a bound.
    EXPECT_TRUE(wait_until([&] { return processes_in_session(reaper.session).empty(); }, 30.0))
        << processes_in_session(reaper.session).size() << " processes of the run remain";
}

}  // namespace
}  // namespace pet::app
