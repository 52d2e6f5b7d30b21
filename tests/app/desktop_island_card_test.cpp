// The island's card as a user opens it: the chat service is a fake on
// 127.0.0.1 with its key in config.json; a click on the capsule opens the
// card, which asks the balance once with that key and shows it; the capsule
// in balance mode widens for the longer text; opening again within a
// minute asks nothing; 15 s without the pointer close the card.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "pet/chat/chat_settings.h"
#include "tests/app/desktop_island_steps.h"
#include "tests/app/program_process.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

constexpr double START_BOUND_S = 200.0;
constexpr double REACT_BOUND_S = 30.0;
constexpr double QUIT_BOUND_S = 30.0;
constexpr char KEY[] = "sk-island-card-e2e";

// The island once `fits` holds for it.
template <typename Fits>
std::optional<QRect> island_when(const VirtualDesktop& desktop, Fits fits, double seconds) {
    std::optional<QRect> found;
    pet::testing::poll_until(
        [&] {
            found = island_rect(desktop);
            return found && fits(*found);
        },
        seconds);
    return found && fits(*found) ? found : std::nullopt;
}

// Kept once two grabs in a row agree: a window that just grew is shown
// by the compositor a frame or two later.
void keep(const VirtualDesktop& desktop, const QRect& around, const char* name) {
    const QRect area = around.adjusted(-40, -20, 40, 40).intersected(desktop.screen_rect());
    QImage shot = desktop.grab_all().copy(area);
    pet::testing::poll_until(
        [&] {
            const QImage again = desktop.grab_all().copy(area);
            const bool same = again == shot;
            shot = again;
            return same;
        },
        5.0);
    shot.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

TEST(DesktopIslandCard, AClickOpensTheCardThatAsksTheBalanceOnceAndClosesAlone) {
    pet::test::FakeChatProvider service;
    service.set_default_reply(
        pet::test::balance_reply({pet::test::balance_entry("CNY", "12.34", "10.00", "2.34")}));

    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    pet::testing::TempDataDir data;
    chat::ChatSettings chat;
    chat.providers.front().base_url = service.base_url();
    chat.providers.front().api_key = KEY;
    const std::filesystem::path config =
        data.config_home() / pet::app_folder_name() / "config.json";
    pet::testing::put_json(config,
                           {{"feature_activation", features_with_island()},
                            {"no_move", true},
                            {"chat", chat.to_dict(true)},
                            {"dynamic_island", {{"enabled", true}, {"info_mode", "balance"}}}});

    PetProgram pet(desktop, data);
    const auto capsule = island_when(
        desktop, [](const QRect& r) { return r.height() == 44; }, START_BOUND_S);
    ASSERT_TRUE(capsule) << pet.log_text();
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", REACT_BOUND_S)) << pet.log_text();

    // A click the program missed on a starved machine is tried again.
    std::optional<QRect> card;
    for (int attempt = 0; attempt < 3 && !card; ++attempt) {
        desktop.click(capsule->center());
        card = island_when(
            desktop, [](const QRect& r) { return r.height() > 100; }, 10.0);
    }
    ASSERT_TRUE(card) << "a click on the capsule opened no card\n" << pet.log_text();
    ASSERT_TRUE(service.wait_for_requests(1, 10000)) << pet.log_text();
    const pet::test::FakeRequest asked = service.requests().front();
    EXPECT_EQ(asked.method, "GET");
    EXPECT_EQ(asked.path, "/user/balance");
    EXPECT_EQ(asked.header("authorization"), QByteArray("Bearer ") + KEY);
    // The answer's longer text widens the capsule, and the card with it.
    const int opened_width = std::max(340, capsule->width());
    const auto answered = island_when(
        desktop, [&](const QRect& r) { return r.height() > 100 && r.width() > opened_width; },
        REACT_BOUND_S);
    ASSERT_TRUE(answered) << "the card never showed the balance\n" << pet.log_text();
    card = answered;
    keep(desktop, *card, "island_desktop_card.png");

    // Closed by a click on its capsule, the balance mode's capsule is wider
    // for the longer text.
    const auto top = [&] { return QPoint(card->center().x(), card->top() + 22); };
    desktop.click(top());
    const auto closed = island_when(
        desktop, [](const QRect& r) { return r.height() == 44; }, REACT_BOUND_S);
    ASSERT_TRUE(closed) << pet.log_text();
    EXPECT_GT(closed->width(), capsule->width());
    keep(desktop, *closed, "island_desktop_balance_capsule.png");

    // Opened again within the minute: nothing more is asked.
    desktop.click(closed->center());
    card = island_when(
        desktop, [](const QRect& r) { return r.height() > 100; }, REACT_BOUND_S);
    ASSERT_TRUE(card) << pet.log_text();
    pet::testing::poll_until([&] { return service.request_count() > 1; }, 2.0);
    EXPECT_EQ(service.request_count(), 1u);

    // 15 s without the pointer close it.
    desktop.move_pointer(desktop.screen_rect().bottomLeft() + QPoint(20, -20));
    const auto left_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(island_when(
        desktop, [](const QRect& r) { return r.height() == 44; }, 15.0 + REACT_BOUND_S))
        << pet.log_text();
    EXPECT_GE(std::chrono::steady_clock::now() - left_at, std::chrono::milliseconds(14500));

    const auto code = pet.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << pet.log_text();
}

}  // namespace
}  // namespace pet::app
