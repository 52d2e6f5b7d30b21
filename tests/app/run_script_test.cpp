// ./run.sh without a display: its own Xvfb and compositor, the pet on
// them, screenshots in the folder it was given, and nothing left running
// after Ctrl+C.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <QColor>
#include <QImage>
#include <QProcess>

#include <unistd.h>

#include "pet/base/data_dir.h"
#include "tests/app/program_process.h"
#include "tests/support/virtual_desktop.h"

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

// Whether a screenshot shows the pet: pixels that differ from the display's
// black root, looked for in the lower part of the screen only, where the pet
// stands (the pointer, drawn into the shots, rests in the middle).
bool shows_pet(const fs::path& shot) {
    const QImage image(QString::fromStdString(shot.string()));
    if (image.isNull()) {
        return false;
    }
    const int top = image.height() * 11 / 20;
    const auto box = pet::testing::foreground_box(
        image, Qt::black, QRect(0, top, image.width(), image.height() - top));
    // Larger than a few stray pixels: the pet's body is a large shape.
    return box && box->width() >= 30 && box->height() >= 30;
}

// The first screenshot that shows the pet, checking each picture once as
// it appears; empty when none did within `seconds`.
fs::path wait_for_pet_in_screenshots(const fs::path& folder, double seconds) {
    std::set<fs::path> seen;
    fs::path found;
    wait_until(
        [&] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("shot-", 0) == 0 && name.ends_with(".png") &&
                    seen.insert(entry.path()).second && shows_pet(entry.path())) {
                    found = entry.path();
                    return true;
                }
            }
            return false;
        },
        seconds);
    return found;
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

class RunScript : public ::testing::Test {
  protected:
    // Starts ./run.sh without a display and waits for its first screenshot
    // and for the pet's event loop.
    void start_headless_run() {
        auto env = testing::program_environment(data_, "");
        env.insert("PET_RUN_BINARY", testing::program_path());
        env.insert("PET_RUN_SHOTS_DIR", QString::fromStdString(shots_.string()));
        env.insert("PET_RUN_SHOT_SECONDS", "1");
        env.insert("PET_RUN_SCREEN", "640x480");
        // Only matters in a sanitized build: the leak report of a system
        // library would fail the test although none of our code leaked.
        const QString suppressions = "suppressions=" + QString(build_paths::source_root()) +
                                     "/tests/app/third_party_leaks.supp";
        const QString lsan = env.value("LSAN_OPTIONS");
        env.insert("LSAN_OPTIONS", lsan.isEmpty() ? suppressions : lsan + ":" + suppressions);

        run_.setProcessEnvironment(env);
        run_.setProcessChannelMode(QProcess::ForwardedChannels);
        // A session of its own: every process the script starts can be
        // found, and killed, through it.
        run_.setChildProcessModifier([] { ::setsid(); });
        run_.start("bash", {QString(build_paths::source_root()) + "/run.sh"});
        ASSERT_TRUE(run_.waitForStarted(60'000));
        reaper_.session = static_cast<pid_t>(run_.processId());

        const bool shot = wait_until(
            [&] { return has_screenshot(shots_) || run_.state() == QProcess::NotRunning; }, 180.0);
        ASSERT_TRUE(shot && has_screenshot(shots_)) << "no screenshot in " << shots_;
        // The pet itself runs on the virtual display: it reached its event loop.
        const fs::path data_folder = data_.config_home() / app_folder_name();
        EXPECT_TRUE(wait_until([&] { return pet_reached_event_loop(data_folder); }, 120.0));
        ASSERT_EQ(run_.state(), QProcess::Running);
        ASSERT_GE(processes_in_session(reaper_.session).size(), 4u);  // script, X, compositor, pet
    }

    // Reaped children vanish at once; stragglers of the session get a bound.
    void expect_nothing_left() {
        EXPECT_TRUE(wait_until([&] { return processes_in_session(reaper_.session).empty(); }, 60.0))
            << processes_in_session(reaper_.session).size() << " processes of the run remain";
    }

    pet::testing::TempDataDir data_;
    const fs::path shots_ = data_.root() / "shots";
    QProcess run_;
    SessionReaper reaper_;  // declared after run_: kills before run_ is destroyed
};

TEST_F(RunScript, HeadlessRunShootsThePetAndCtrlCLeavesNothingRunning) {
    ASSERT_NO_FATAL_FAILURE(start_headless_run());
    // The screenshots are for a person to look at the pet: one shows it
    // soon, not only an empty screen.
    EXPECT_FALSE(wait_for_pet_in_screenshots(shots_, 150.0).empty())
        << "no screenshot in " << shots_ << " shows the pet";
    ::kill(reaper_.session, SIGINT);
    ASSERT_TRUE(run_.waitForFinished(120'000));
    EXPECT_EQ(run_.exitCode(), 130);
    expect_nothing_left();
}

TEST_F(RunScript, ScriptKilledOutrightTakesItsDisplayAndPetAlong) {
    ASSERT_NO_FATAL_FAILURE(start_headless_run());
    ::kill(reaper_.session, SIGKILL);
    ASSERT_TRUE(run_.waitForFinished(120'000));
    expect_nothing_left();
}

}  // namespace
}  // namespace pet::app
