// What a host turn cost, said by the real program on a virtual desktop: a
// fake host serves its port, the test writes the turn into a bridge file,
// and the balance service of DeepSeek's API is a loopback server reached
// as the program's HTTP proxy, so that nothing leaves the machine while the
// provider's address stays DeepSeek's own.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "pet/chat/chat_settings.h"
#include "pet/platform/process_spawner.h"
#include "pet/platform/spawned_process.h"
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

TEST(DesktopAgentCost, AHostTurnEndsWithWhatItCost) {
    pet::test::FakeChatProvider balance;
    balance.enqueue(pet::test::balance_reply({pet::test::balance_entry("CNY", "10.00")}));
    balance.enqueue(pet::test::balance_reply({pet::test::balance_entry("CNY", "9.99")}));

    pet::testing::TempDataDir data;
    const fs::path home = data.root() / "home";
    fs::create_directories(home);
    const fs::path bridge = data.config_home() / "kyv-pet-bridge";
    fs::create_directories(bridge);
    const fs::path bridge_file = bridge / ("kyv-" + std::to_string(::getpid()) + ".jsonl");
    std::ofstream(bridge_file).flush();
    const auto say = [&](const json::Json& record) {
        std::ofstream(bridge_file, std::ios::app) << record.dump() << "\n";
    };

    const int port = testing::free_loopback_port(44000);
    ASSERT_NE(port, 0);
    platform::SpawnOptions options;
    options.capture_stdout = false;
    const auto host = platform::spawn_process(
        {"/usr/bin/env", "node",
         (fs::path(build_paths::source_root()) / "tests/fakes/bin/kyv").string(), "web", "--host",
         "127.0.0.1", "--port", std::to_string(port)},
        options);
    ASSERT_TRUE(pet::testing::poll_until([&] { return platform::loopback_port_answers(port, 0.5); },
                                         BOUND_S));

    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    chat::ChatSettings chat;
    chat.providers.front().base_url = "http://api.deepseek.com";
    chat.providers.front().api_key = "sk-e2e";
    pet::testing::put_json(data.config_home() / app_folder_name() / "config.json",
                           {{"no_move", true},
                            {"agent_link", {{"kyv", true}}},
                            {"agent_cost_enabled", true},
                            {"chat", chat.to_dict(true)}});
    const std::string proxy = "http://127.0.0.1:" + std::to_string(balance.port());
    PetProgram pet(desktop, data, {},
                   {{"HOME", home.string()},
                    {"KYV_PORT", std::to_string(port)},
                    {"http_proxy", proxy},
                    {"HTTP_PROXY", proxy},
                    {"no_proxy", ""},
                    {"NO_PROXY", ""}});
    ASSERT_TRUE(pet.wait_for_log("[KYV STATE] idle", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(testing::pet_seen_on_floor(desktop, FLOOR_RECT, FLOOR_COLOUR, BOUND_S));

    const json::Json turn = {{"inst", "e2e"}, {"sessionId", "S1"}, {"sourceTurn", "1"}};
    json::Json message = turn;
    message["event"] = "user/message";
    message["text"] = "帮我改个名字";
    say(message);
    ASSERT_TRUE(pet.wait_for_log("已记下 kyv 本轮起始余额", BOUND_S)) << pet.log_text();
    json::Json end = turn;
    end["event"] = "turn/end";
    say(end);

    ASSERT_TRUE(pet.wait_for_log("消费统计：本轮消费 ¥0.01", BOUND_S)) << pet.log_text();
    // The note replaced the completion bubble as it was logged; a frame
    // may still show what stood before, so the bubble must hold still.
    QImage shot;
    EXPECT_TRUE(pet::testing::poll_until(
        [&] {
            const std::optional<QRect> box = pet::testing::bubble_box(desktop.grab_all());
            if (!box) {
                return false;
            }
            shot = pet::testing::settled_shot(desktop, *box, 2.0);
            return !shot.isNull() && pet::testing::bubble_box(shot) == box;
        },
        30.0))
        << pet.log_text();
    shot.save(
        QString::fromStdString(pet::testing::artifact_path("agent_cost_bubble.png").string()));
    ASSERT_EQ(balance.request_count(), 2u);
    const pet::test::FakeRequest asked = balance.requests().back();
    EXPECT_EQ(asked.header("authorization"), "Bearer sk-e2e");
    EXPECT_NE(asked.path.indexOf("api.deepseek.com/user/balance"), -1) << asked.path.toStdString();

    host->terminate();
    host->wait_for(10.0);
    EXPECT_EQ(pet.terminate(BOUND_S), 0);
}

}  // namespace
}  // namespace pet::app
