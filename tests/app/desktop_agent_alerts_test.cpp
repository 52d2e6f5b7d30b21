// What a pet shows while a coding agent waits for the user or went wrong,
// on the real program and a virtual desktop. A custom agent's request keeps
// a bubble beside the pet until the agent's own line says it was resolved,
// also when it came while the pet was hidden, and a failed turn tells about
// itself and goes after its dwell; an error of the Lorvane host's AI
// service waits for its "知道了" button, which a click answers.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <X11/keysym.h>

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
using pet::testing::bubble_box;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

constexpr double BOUND_S = 120.0;
constexpr double SHOW_BOUND_S = 30.0;
// An ordinary link bubble is gone well before this; a request's stays.
constexpr double STICKY_CHECK_S = 8.0;
// A failed turn's notice dwells 6 s.
constexpr double FAILURE_GONE_BOUND_S = 30.0;
// An AI-service error's alert leaves by itself 15 s after it came.
constexpr double LLM_ERROR_OWN_DISMISSAL_S = 15.0;
const QRect FLOOR_RECT(0, 600, 1920, 480);
const QColor FLOOR_COLOUR(255, 0, 255);

// Whether a bubble is on every grab for `seconds`.
bool bubble_stays(const VirtualDesktop& desktop, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (!bubble_box(desktop.grab())) {
            return false;
        }
    }
    return true;
}

// The bubble stands above the pet, over its part of the floor.
void expect_beside_pet(const QImage& shot, const QRect& bubble) {
    // Past the bubble's tail.
    const QRect below(0, bubble.bottom() + 16, FLOOR_RECT.width(), FLOOR_RECT.height());
    const std::optional<QRect> pet =
        pet::testing::foreground_box(shot, FLOOR_COLOUR, below & FLOOR_RECT);
    ASSERT_TRUE(pet) << "no pet below the bubble";
    EXPECT_TRUE(bubble.left() <= pet->right() && pet->left() <= bubble.right())
        << "bubble x " << bubble.left() << ".." << bubble.right() << ", pet x " << pet->left()
        << ".." << pet->right();
}

// The middle of the bubble's button: its white pill inside the body.
std::optional<QPoint> button_in(const QImage& grabbed, const QRect& bubble) {
    const QImage shot = grabbed.convertToFormat(QImage::Format_RGB32);
    const QColor white(255, 255, 255);
    QRect pill;
    for (int y = bubble.top(); y <= bubble.bottom(); ++y) {
        for (int x = bubble.left(); x <= bubble.right(); ++x) {
            if (!pet::testing::colour_differs(shot.pixel(x, y), white, 2)) {
                pill |= QRect(x, y, 1, 1);
            }
        }
    }
    if (pill.width() < 20 || pill.height() < 10) {
        return std::nullopt;
    }
    return pill.center();
}

class DesktopAgentAlerts : public pet::testing::DataDirTest {
  protected:
    DesktopAgentAlerts() {
        home_ = data_.root() / "home";
        fs::create_directories(home_);
        events_ = data_.root() / "agent" / "bot.jsonl";
        fs::create_directories(events_.parent_path());
        std::ofstream(events_).flush();
    }

    // A custom agent "bot" writing to `events_`.
    void write_agent_config(const json::Json& menu_layout = nullptr) {
        json::Json config = {
            {"agent_link",
             {{"bot", true},
              {"custom_agents",
               json::Json::array(
                   {{{"key", "bot"}, {"name", "Bot"}, {"path", events_.string()}}})}}}};
        if (!menu_layout.is_null()) {
            config["context_menu_layout"] = menu_layout;
        }
        pet::testing::put_json(data_.config_home() / app_folder_name() / "config.json", config);
    }

    void append(const json::Json& record) {
        std::ofstream(events_, std::ios::app) << record.dump() << "\n";
    }

    fs::path home_;
    fs::path events_;
};

TEST_F(DesktopAgentAlerts, ARequestStaysUntilItsResolutionAndAFailedTurnGoesByItself) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    write_agent_config();
    PetProgram pet(desktop, data_, {}, {{"HOME", home_.string()}});
    ASSERT_TRUE(pet.wait_for_log("Agent 监视器 [bot] 已启动 (", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(testing::pet_seen_on_floor(desktop, FLOOR_RECT, FLOOR_COLOUR, BOUND_S));

    append({{"agent", "bot"},
            {"event", "approval/request"},
            {"requestId", "req-1"},
            {"tool", "Bash"}});
    EXPECT_TRUE(pet.wait_for_log(
        "alert enqueue alertType=approval priority=0 alertId=interaction:approval:bot:request_id:"
        "req-1",
        BOUND_S))
        << pet.log_text();
    const std::optional<QRect> approval =
        testing::bubble_shown(desktop, SHOW_BOUND_S, "agent_alerts_approval.png");
    ASSERT_TRUE(approval) << pet.log_text();
    expect_beside_pet(desktop.grab(), *approval);
    EXPECT_TRUE(bubble_stays(desktop, STICKY_CHECK_S)) << "the approval did not wait";

    append({{"agent", "bot"}, {"event", "approval/resolved"}, {"requestId", "req-1"}});
    EXPECT_TRUE(testing::bubble_gone(desktop, SHOW_BOUND_S, "agent_alerts_approval_resolved.png"))
        << pet.log_text();

    append({{"agent", "bot"},
            {"event", "question/requested"},
            {"rpcId", "q-7"},
            {"questions",
             {{{"question", "先改哪个文件？"},
               {"options", {{{"label", "main.cpp"}}, {{"label", "util.cpp"}}}}}}}});
    EXPECT_TRUE(pet.wait_for_log(
        "alert enqueue alertType=question priority=0 alertId=interaction:question:bot:rpc_id:q-7",
        BOUND_S))
        << pet.log_text();
    EXPECT_TRUE(testing::bubble_shown(desktop, SHOW_BOUND_S, "agent_alerts_question.png"))
        << pet.log_text();
    append({{"agent", "bot"}, {"event", "question/resolved"}, {"rpcId", "q-7"}});
    EXPECT_TRUE(testing::bubble_gone(desktop, SHOW_BOUND_S, "agent_alerts_question_resolved.png"))
        << pet.log_text();

    append({{"agent", "bot"},
            {"event", "execution/failed"},
            {"failureType", "tool_failed"},
            {"errorMessage", "exit status 2"}});
    EXPECT_TRUE(
        pet.wait_for_log("alert enqueue alertType=execution/failed priority=1 alertId=", BOUND_S))
        << pet.log_text();
    EXPECT_TRUE(testing::bubble_shown(desktop, SHOW_BOUND_S, "agent_alerts_failure.png"))
        << pet.log_text();
    EXPECT_TRUE(
        testing::bubble_gone(desktop, FAILURE_GONE_BOUND_S, "agent_alerts_failure_gone.png"))
        << pet.log_text();
    EXPECT_EQ(pet.terminate(BOUND_S), 0);
}

TEST_F(DesktopAgentAlerts, ARequestMadeWhileThePetIsHiddenShowsWhenItComesBack) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    write_agent_config(testing::menu_layout_showing_only("hide_pet"));
    PetProgram pet(desktop, data_, {}, {{"HOME", home_.string()}});
    ASSERT_TRUE(pet.wait_for_log("Agent 监视器 [bot] 已启动 (", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(testing::pet_seen_on_floor(desktop, FLOOR_RECT, FLOOR_COLOUR, BOUND_S));

    // "隐藏桌宠", above "桌宠设置" and "退出".
    ASSERT_TRUE(
        pet::testing::right_click_pet_menu(desktop, pet, FLOOR_COLOUR, FLOOR_RECT, 0, BOUND_S))
        << pet.log_text();
    desktop.key(XK_Down);
    desktop.key(XK_Return);
    ASSERT_TRUE(pet.wait_for_log("overlay: 桌宠已隐藏", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(pet::testing::poll_until(
        [&] { return !pet::testing::foreground_box(desktop.grab(), FLOOR_COLOUR, FLOOR_RECT); },
        BOUND_S))
        << "the pet stayed on the desktop";

    append({{"agent", "bot"}, {"event", "approval/request"}, {"requestId", "req-9"}});
    // Past a few of the link's redelivery attempts.
    EXPECT_FALSE(testing::bubble_shown(desktop, STICKY_CHECK_S, "agent_alerts_hidden_request.png"))
        << "a bubble showed without a pet";

    std::optional<QRect> window;
    ASSERT_TRUE(pet::testing::poll_until(
        [&] {
            const auto windows = desktop.windows_titled(pet::testing::RECOVERY_WINDOW_TITLE);
            if (windows.size() == 1) {
                window = windows.front();
            }
            return window.has_value();
        },
        BOUND_S))
        << pet.log_text();
    // Its first button, "显示桌宠", covers its top eighth.
    desktop.click(QPoint(window->center().x(), window->top() + window->height() / 8));
    ASSERT_TRUE(testing::pet_seen_on_floor(desktop, FLOOR_RECT, FLOOR_COLOUR, BOUND_S))
        << pet.log_text();
    const std::optional<QRect> approval =
        testing::bubble_shown(desktop, SHOW_BOUND_S, "agent_alerts_request_after_hiding.png");
    ASSERT_TRUE(approval) << pet.log_text();
    expect_beside_pet(desktop.grab(), *approval);
    append({{"agent", "bot"}, {"event", "approval/resolved"}, {"requestId", "req-9"}});
    EXPECT_TRUE(
        testing::bubble_gone(desktop, SHOW_BOUND_S, "agent_alerts_request_after_hiding_gone.png"))
        << pet.log_text();
    EXPECT_EQ(pet.terminate(BOUND_S), 0);
}

TEST_F(DesktopAgentAlerts, AnAiServiceErrorOfTheHostWaitsForItsButton) {
    const fs::path bridge = data_.config_home() / "kyv-pet-bridge";
    fs::create_directories(bridge);
    // The test's own process stands for the host's writer.
    const fs::path bridge_file = bridge / ("kyv-" + std::to_string(::getpid()) + ".jsonl");
    std::ofstream(bridge_file).flush();
    const int port = testing::free_loopback_port(45000);
    ASSERT_NE(port, 0);
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    platform::SpawnOptions options;
    options.capture_stdout = false;
    const std::shared_ptr<platform::SpawnedProcess> host = platform::spawn_process(
        {"/usr/bin/env", "node",
         (fs::path(build_paths::source_root()) / "tests/fakes/bin/kyv").string(), "web", "--host",
         "127.0.0.1", "--port", std::to_string(port)},
        options);
    ASSERT_TRUE(pet::testing::poll_until([&] { return platform::loopback_port_answers(port, 0.5); },
                                         BOUND_S));
    pet::testing::put_json(data_.config_home() / app_folder_name() / "config.json",
                           {{"agent_link", {{"kyv", true}}}});
    PetProgram pet(desktop, data_, {},
                   {{"HOME", home_.string()}, {"KYV_PORT", std::to_string(port)}});
    ASSERT_TRUE(pet.wait_for_log("[KYV STATE] idle", BOUND_S)) << pet.log_text();
    ASSERT_TRUE(testing::pet_seen_on_floor(desktop, FLOOR_RECT, FLOOR_COLOUR, BOUND_S));

    std::ofstream(bridge_file, std::ios::app) << json::Json{{"inst", "e2e"},
                                                            {"sessionId", "S1"},
                                                            {"event", "llm_error"},
                                                            {"errorCode", "503"},
                                                            {"errorMessage", "上游繁忙"}}
                                                     .dump()
                                              << "\n";
    EXPECT_TRUE(pet.wait_for_log(
        "alert enqueue alertType=llm_error priority=1 alertId=llm-error:S1", BOUND_S))
        << pet.log_text();
    const std::optional<QRect> alert =
        testing::bubble_shown(desktop, SHOW_BOUND_S, "agent_alerts_error.png");
    ASSERT_TRUE(alert) << pet.log_text();
    const auto came = std::chrono::steady_clock::now();
    // A click on a bubble still settling may land beside its button: the
    // button is found again on a fresh grab and clicked again.
    bool answered = false;
    for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
        const std::optional<QRect> now = bubble_box(desktop.grab());
        if (!now) {
            answered = true;
            break;
        }
        const std::optional<QPoint> button = button_in(desktop.grab(), *now);
        ASSERT_TRUE(button) << "no button in the alert";
        desktop.click(*button);
        answered = testing::bubble_gone(desktop, 3.0, "agent_alerts_error_answered.png");
    }
    EXPECT_TRUE(answered) << pet.log_text();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - came).count(),
              LLM_ERROR_OWN_DISMISSAL_S - 2.0)
        << "the alert left by its own time, not by the click";
    host->terminate();
    host->wait_for(10.0);
    EXPECT_EQ(pet.terminate(BOUND_S), 0);
}

}  // namespace
}  // namespace pet::app
