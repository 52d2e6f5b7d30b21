// The agent host's web service and the real program on a virtual desktop,
// with the fake host tool first on the search path: the login start brings
// it up and quitting ends it; the menu's "停止服务" asks first and then says
// in a bubble that it stopped; a foreign server on the port gets the
// warning box and lives on.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include "pet/base/data_dir.h"
#include "pet/platform/process_command_line.h"
#include "pet/platform/tcp_listeners.h"
#include "tests/app/build_paths.h"
#include "tests/app/desktop_agent_steps.h"
#include "tests/support/fake_chat_provider.h"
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

bool port_open(int port) {
    return platform::loopback_port_answers(port, 0.5);
}

void save(const QImage& image, const char* name) {
    image.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

class DesktopAgentHost : public pet::testing::DataDirTest {
  protected:
    DesktopAgentHost() {
        home_ = data_.root() / "home";
        bin_ = data_.root() / "bin";
        fs::create_directories(home_);
        fs::create_directories(bin_);
        fs::create_symlink(fs::path(build_paths::source_root()) / "tests/fakes/bin/kyv",
                           bin_ / "kyv");
        port_ = testing::free_loopback_port(41000);
    }
    // A host left behind by a failed test (it is detached from the pet).
    ~DesktopAgentHost() override {
        for (const long long pid : platform::listener_pids(port_)) {
            const auto arguments = platform::process_arguments(pid);
            if (arguments && arguments->size() > 1 && (*arguments)[1] == (bin_ / "kyv").string()) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
            }
        }
    }

    void write_config(bool autostart) {
        pet::testing::put_json(
            data_.config_home() / app_folder_name() / "config.json",
            {{"harness_autostart", autostart},
             {"agent_link", {{"kyv", true}}},
             {"context_menu_layout", testing::menu_layout_showing_only("harness")}});
    }

    std::vector<std::pair<std::string, std::string>> environment() const {
        const char* path = std::getenv("PATH");
        return {{"PATH", bin_.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
                {"HOME", home_.string()},
                {"KYV_PORT", std::to_string(port_)},
                {"FAKE_KYV_LOG", (data_.root() / "kyv-runs.log").string()}};
    }

    // Right-click, "Lorvane", its fourth entry "停止服务"; the question
    // box is up afterwards.
    bool choose_stop(VirtualDesktop& desktop, PetProgram& pet, int nth) {
        if (!pet::testing::right_click_pet_menu(desktop, pet, FLOOR_COLOUR, FLOOR_RECT, nth,
                                                BOUND_S)) {
            return false;
        }
        desktop.key(XK_Down);
        desktop.key(XK_Right);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        save(desktop.grab_all(), "agent_host_menu_submenu.png");
        for (int i = 0; i < 3; ++i) {
            desktop.key(XK_Down);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        save(desktop.grab_all(), "agent_host_menu_stop_entry.png");
        desktop.key(XK_Return);
        return pet::testing::poll_until(
            [&] { return !desktop.windows_titled("停止 Lorvane").empty(); }, BOUND_S);
    }

    // Presses the box's default button until the pet logs `outcome`: a
    // box just mapped may not have the keyboard yet.
    static bool confirm_until(VirtualDesktop& desktop, PetProgram& pet, const char* outcome) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            desktop.key(XK_Return);
            if (pet.wait_for_log(outcome, 5.0)) {
                return true;
            }
        }
        return false;
    }

    fs::path home_;
    fs::path bin_;
    int port_ = 0;
};

TEST_F(DesktopAgentHost, TheLoginStartBringsTheHostUpAndQuittingEndsIt) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    ASSERT_GT(port_, 0);
    write_config(true);
    PetProgram pet(desktop, data_, {}, environment());
    ASSERT_TRUE(pet::testing::poll_until([&] { return port_open(port_); }, BOUND_S))
        << pet.log_text();
    EXPECT_TRUE(pet.wait_for_log("随桌宠自动拉起 kyv 服务：started", 10.0)) << pet.log_text();

    EXPECT_EQ(pet.terminate(BOUND_S), 0);
    EXPECT_TRUE(pet::testing::poll_until([&] { return !port_open(port_); }, 30.0))
        << "the host the pet started outlived its quit\n"
        << pet.log_text();
}

TEST_F(DesktopAgentHost, TheMenusStopAsksFirstThenEndsTheHostWithABubble) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    write_config(true);
    PetProgram pet(desktop, data_, {}, environment());
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(pet::testing::poll_until([&] { return port_open(port_); }, BOUND_S))
        << pet.log_text();

    ASSERT_TRUE(choose_stop(desktop, pet, 0)) << pet.log_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    save(desktop.grab_all(), "agent_host_stop_question.png");
    EXPECT_TRUE(port_open(port_)) << "ended before the answer";

    // The confirm button is the default one.
    ASSERT_TRUE(confirm_until(desktop, pet, "Lorvane 操作结果：已停止 Lorvane（PID "))
        << pet.log_text();
    EXPECT_FALSE(port_open(port_));
    // The bubble goes to the pet through its alert queue.
    EXPECT_TRUE(pet::testing::poll_until(
        [&] {
            const std::string text = pet.log_text();
            const std::size_t said = text.find("Lorvane 操作结果：已停止");
            return said != std::string::npos &&
                   text.find("alert enqueue", said) != std::string::npos;
        },
        30.0))
        << pet.log_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    save(desktop.grab_all(), "agent_host_stopped_bubble.png");
}

TEST_F(DesktopAgentHost, AForeignServerOnThePortGetsTheWarningBoxAndLivesOn) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    // This test's own process listens: a port the kernel hands out cannot
    // be taken by a neighbour between its choice and the listen, and a
    // server inside the test cannot go away before the test ends.
    pet::test::FakeChatProvider foreign;
    port_ = foreign.port();
    ASSERT_TRUE(port_open(port_));
    write_config(false);
    PetProgram pet(desktop, data_, {}, environment());
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();

    ASSERT_TRUE(choose_stop(desktop, pet, 0)) << pet.log_text();
    ASSERT_TRUE(confirm_until(desktop, pet, "Lorvane 操作结果：端口被一个不是 kyv 的进程占用"))
        << pet.log_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    save(desktop.grab_all(), "agent_host_foreign_warning.png");
    EXPECT_TRUE(port_open(port_));
}

}  // namespace
}  // namespace pet::app
