// The classic chat window on a virtual desktop with the real program and
// real input: with the window style "classic" the pet's menu entry
// "AI 对话" opens the narrow window, a typed line streams its answer in
// from the chat service (the loopback fake here), and the conversation on
// disk keeps the answer without the model's reasoning. A refused key,
// answered while another window has the focus, raises the "需要授权"
// notice, whose click opens the compact "AI 对话设置" dialog.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>

#include "pet/base/data_dir.h"
#include "pet/desktop/desktop_notification.h"
#include "tests/app/desktop_chat_steps.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using pet::test::FakeChatProvider;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

constexpr double BOUND_S = 120.0;
const QRect FLOOR_RECT(0, 600, 1920, 480);
const QColor FLOOR_COLOUR(255, 0, 255);

class DesktopClassicChat : public pet::testing::DataDirTest {
  protected:
    fs::path folder() const { return data_.config_home() / app_folder_name(); }

    void write_config() {
        pet::testing::put_json(
            folder() / "config.json",
            {{"context_menu_layout", chat_first_menu_layout()},
             {"chat_ui_style", "classic"},
             {"chat",
              {{"active_provider", "openai-main"},
               {"providers", {{"openai-main", {{"base_url", fake_.base_url()}}}}}}},
             {"chat_memory_auto_extract", false},
             {"no_move", true}});
    }

    json::Json stored_messages() const { return stored_chat_messages(folder()); }

    FakeChatProvider fake_;
};

TEST_F(DesktopClassicChat, TheMenuOpensTheNarrowWindowWhereATypedLineStreams) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    std::vector<pet::test::SsePiece> pieces = {{"", "先想一想。"}};
    for (int i = 0; i < 16; ++i)
        pieces.push_back({QStringLiteral("经典窗口的第 %1 段。").arg(i), ""});
    fake_.enqueue(pet::test::sse_answer(pieces, "stop", 150));
    write_config();

    PetProgram pet(desktop, data_);
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    const std::optional<QRect> window =
        open_chat_from_pet_menu(desktop, pet, FLOOR_COLOUR, FLOOR_RECT, BOUND_S);
    ASSERT_TRUE(window) << "no chat window after the menu entry\n" << pet.log_text();
    // The phone shape: far narrower than the modern window's 960 px.
    EXPECT_LE(window->width(), 560);
    EXPECT_GE(window->height(), 620);

    desktop.move_pointer(window->center());
    type_line(desktop, "hello classic");
    ASSERT_TRUE(fake_.wait_for_requests(1, 60000)) << pet.log_text();

    ASSERT_TRUE(pet::testing::poll_until([&] { return stored_messages().size() == 2; }, BOUND_S))
        << stored_messages().dump();
    const json::Json stored = stored_messages();
    EXPECT_EQ(stored[0]["content"], "hello classic");
    EXPECT_EQ(stored[1]["role"], "assistant");
    EXPECT_TRUE(!stored[1].contains("reasoning") || stored[1]["reasoning"] == "");
    EXPECT_TRUE(QString::fromStdString(stored[1]["content"].get<std::string>())
                    .endsWith(QStringLiteral("第 15 段。")));
    const QImage shot = pet::testing::settled_shot(desktop, *window, 5.0);
    shot.save(QString::fromStdString(
        pet::testing::artifact_path("desktop_classic_chat_window.png").string()));
    EXPECT_EQ(pet.terminate(30.0), 0) << pet.log_text();
}

// A point well inside the notice card, which sits in the screen's
// bottom-right corner with its right margin free of text, once the card's
// dark fill covers it; nothing before.
std::optional<QPoint> notice_card_point(const QImage& shot, const QRect& screen) {
    const QColor card_fill(30, 32, 38);
    const int right = screen.right() - pet::desktop::NOTIFICATION_SCREEN_MARGIN;
    const int bottom = screen.bottom() - pet::desktop::NOTIFICATION_SCREEN_MARGIN;
    const QRect margin(right - 12, bottom - pet::desktop::NOTIFICATION_HEIGHT + 20, 8, 28);
    for (int y = margin.top(); y <= margin.bottom(); ++y) {
        for (int x = margin.left(); x <= margin.right(); ++x) {
            if (pet::testing::colour_differs(shot.pixel(x, y), card_fill))
                return std::nullopt;
        }
    }
    // Left of the margin, still on the card whatever its width.
    return QPoint(right - pet::desktop::NOTIFICATION_MIN_WIDTH / 2, margin.center().y());
}

TEST_F(DesktopClassicChat, ARefusedKeysNoticeOpensTheChatSettingsDialog) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    pet::test::FakeReply refused = pet::test::error_reply(401, QStringLiteral("invalid api key"));
    // Time to hand the focus to another window before the answer comes.
    refused.head_delay_ms = 3000;
    fake_.enqueue(refused);
    write_config();

    PetProgram pet(desktop, data_);
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    const std::optional<QRect> window =
        open_chat_from_pet_menu(desktop, pet, FLOOR_COLOUR, FLOOR_RECT, BOUND_S);
    ASSERT_TRUE(window) << "no chat window after the menu entry\n" << pet.log_text();
    desktop.move_pointer(window->center());
    type_line(desktop, "hello key");
    ASSERT_TRUE(fake_.wait_for_requests(1, 60000)) << pet.log_text();
    auto other = desktop.map_plain_window(QRect(40, 40, 320, 200), QColor(0, 128, 0));
    other->take_focus();

    // The card closes by itself after a few seconds: click it once seen.
    std::optional<QPoint> notice;
    ASSERT_TRUE(pet::testing::poll_until(
        [&] {
            notice = notice_card_point(desktop.grab(), desktop.screen_rect());
            return notice.has_value();
        },
        BOUND_S))
        << "no notice card\n"
        << pet.log_text();
    desktop.click(*notice);

    std::vector<QRect> dialogs;
    ASSERT_TRUE(pet::testing::poll_until(
        [&] {
            dialogs = desktop.windows_titled("AI 对话设置");
            return !dialogs.empty();
        },
        BOUND_S))
        << "no settings dialog after the notice's click\n"
        << pet.log_text();
    EXPECT_EQ(dialogs.size(), 1u);
    const QImage shot = pet::testing::settled_shot(desktop, dialogs.front(), 5.0);
    EXPECT_FALSE(shot.isNull());
    shot.save(QString::fromStdString(
        pet::testing::artifact_path("desktop_chat_settings_dialog.png").string()));
    EXPECT_EQ(pet.terminate(30.0), 0) << pet.log_text();
}

}  // namespace
}  // namespace pet::app
