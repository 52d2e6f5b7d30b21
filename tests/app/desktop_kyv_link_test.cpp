// The Lorvane host link and the real program on a virtual desktop: a fake
// host serves its port, and a host process's bridge file (written by the
// test, whose own process stands for the host's) tells a turn. The pet logs
// the converged host state, shows the turn's thinking on the pet, and goes
// offline when the host's service ends.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "pet/platform/process_spawner.h"
#include "pet/platform/spawned_process.h"
#include "pet/platform/tcp_listeners.h"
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

class DesktopKyvLink : public pet::testing::DataDirTest {
  protected:
    DesktopKyvLink() {
        home_ = data_.root() / "home";
        fs::create_directories(home_);
        const fs::path bridge = data_.config_home() / "kyv-pet-bridge";
        fs::create_directories(bridge);
        bridge_file_ = bridge / ("kyv-" + std::to_string(::getpid()) + ".jsonl");
        std::ofstream(bridge_file_).flush();
        port_ = testing::free_loopback_port(43000);
    }

    void start_fake_host() {
        platform::SpawnOptions options;
        options.capture_stdout = false;
        host_ = platform::spawn_process(
            {"/usr/bin/env", "node",
             (fs::path(build_paths::source_root()) / "tests/fakes/bin/kyv").string(), "web",
             "--host", "127.0.0.1", "--port", std::to_string(port_)},
            options);
    }

    void say(const json::Json& record) const {
        std::ofstream(bridge_file_, std::ios::app) << record.dump() << "\n";
    }

    fs::path home_;
    fs::path bridge_file_;
    int port_ = 0;
    std::shared_ptr<platform::SpawnedProcess> host_;
};

TEST_F(DesktopKyvLink, AHostTurnIsLoggedAndShownAndTheEndedServiceGoesOffline) {
    ASSERT_NE(port_, 0);
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    start_fake_host();
    ASSERT_TRUE(pet::testing::poll_until(
        [&] { return platform::loopback_port_answers(port_, 0.5); }, BOUND_S));
    pet::testing::put_json(data_.config_home() / app_folder_name() / "config.json",
                           {{"agent_link", {{"kyv", true}, {"sound_enabled", true}}}});
    PetProgram pet(desktop, data_, {},
                   {{"HOME", home_.string()}, {"KYV_PORT", std::to_string(port_)}});
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(pet.wait_for_log("[KYV STATE] idle", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(testing::pet_seen_on_floor(desktop, FLOOR_RECT, FLOOR_COLOUR, BOUND_S));

    const json::Json turn = {{"inst", "e2e"}, {"sessionId", "S1"}, {"sourceTurn", "1"}};
    json::Json message = turn;
    message["event"] = "user/message";
    message["text"] = "帮我看看这个函数";
    say(message);
    EXPECT_TRUE(pet.wait_for_log("[KYV STATE] idle -> thinking", BOUND_S)) << pet.log_text();
    EXPECT_TRUE(pet.wait_for_log("Agent 状态变更 [kyv]: thinking", 30.0)) << pet.log_text();
    QImage shot;
    EXPECT_TRUE(pet::testing::poll_until(
        [&] {
            shot = desktop.grab_all();
            return pet::testing::bubble_box(shot).has_value();
        },
        30.0))
        << pet.log_text();
    shot.save(QString::fromStdString(
        pet::testing::artifact_path("kyv_link_thinking_bubble.png").string()));

    json::Json work = turn;
    work["event"] = "tool/call";
    work["tool"] = "Bash";
    say(work);
    EXPECT_TRUE(pet.wait_for_log("[KYV STATE] thinking -> working", BOUND_S)) << pet.log_text();
    json::Json end = turn;
    end["event"] = "turn/end";
    say(end);
    EXPECT_TRUE(pet.wait_for_log("[KYV STATE] working -> success", BOUND_S)) << pet.log_text();

    host_->terminate();
    host_->wait_for(10.0);
    EXPECT_TRUE(pet.wait_for_log("-> offline", BOUND_S)) << pet.log_text();
    EXPECT_EQ(pet.terminate(BOUND_S), 0);
}

}  // namespace
}  // namespace pet::app
