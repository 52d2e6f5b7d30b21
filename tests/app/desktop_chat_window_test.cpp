// The pet's chat window on a virtual desktop with the real program and
// real input: the pet's menu entry "AI 对话" opens it, typed words and
// Enter send them to the chat service (the loopback fake here), the reply
// streams in with its reasoning folded, and the conversation is on disk.
// Killed in the middle of a reply, the program leaves the user's words and
// nothing of the reply.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>

#include <X11/keysym.h>

#include "pet/base/data_dir.h"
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

class DesktopChatWindow : public pet::testing::DataDirTest {
  protected:
    fs::path folder() const { return data_.config_home() / app_folder_name(); }

    // The chat first in the menu, the fake as the chat service and a pet
    // that stands still.
    void write_config() {
        pet::testing::put_json(
            folder() / "config.json",
            {{"context_menu_layout", chat_first_menu_layout()},
             {"chat",
              {{"active_provider", "openai-main"},
               {"providers", {{"openai-main", {{"base_url", fake_.base_url()}}}}}}},
             {"chat_memory_auto_extract", false},
             {"no_move", true}});
    }

    json::Json stored_messages() const { return stored_chat_messages(folder()); }

    std::optional<QRect> open_chat(VirtualDesktop& desktop, PetProgram& pet) {
        return open_chat_from_pet_menu(desktop, pet, FLOOR_COLOUR, FLOOR_RECT, BOUND_S);
    }

    FakeChatProvider fake_;
};

TEST_F(DesktopChatWindow, TheMenuOpensTheChatWhereATypedTurnStreamsAndIsKept) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    std::vector<pet::test::SsePiece> pieces = {{"", "先想一想用户在问什么。"}};
    for (int i = 0; i < 24; ++i)
        pieces.push_back({QStringLiteral("这是流式回复的第 %1 段。").arg(i), ""});
    fake_.enqueue(pet::test::sse_answer(pieces, "stop", 150));
    write_config();

    PetProgram pet(desktop, data_);
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    const std::optional<QRect> window = open_chat(desktop, pet);
    ASSERT_TRUE(window) << "no chat window after the menu entry\n" << pet.log_text();
    // The input has the focus once the window is presented; the pointer
    // stays over the window, where the keys go without a window manager.
    desktop.move_pointer(window->center());
    type_line(desktop, "hello pet");

    ASSERT_TRUE(fake_.wait_for_requests(1, 60000)) << pet.log_text();
    const QJsonObject request = fake_.requests()[0].json();
    EXPECT_TRUE(request.value("stream").toBool());
    const QJsonArray messages = request.value("messages").toArray();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().toObject().value("content").toString(), "hello pet");

    // Mid-stream for a person to look at: the reasoning folded above the
    // words being typed, a third of the pieces sent and the rest seconds
    // away (a starved machine may show more).
    const QImage asked = desktop.grab_all();
    QImage streaming;
    ASSERT_TRUE(pet::testing::poll_until(
        [&] {
            if (fake_.chunks_sent(0).size() < 9)
                return false;
            streaming = desktop.grab_all();
            return pet::testing::changed_pixels(asked, streaming, *window) > 0;
        },
        BOUND_S));
    streaming.copy(*window).save(QString::fromStdString(
        pet::testing::artifact_path("desktop_chat_window_streaming.png").string()));

    ASSERT_TRUE(pet::testing::poll_until([&] { return stored_messages().size() == 2; }, BOUND_S))
        << stored_messages().dump();
    const json::Json stored = stored_messages();
    EXPECT_EQ(stored[0]["role"], "user");
    EXPECT_EQ(stored[0]["content"], "hello pet");
    EXPECT_EQ(stored[1]["role"], "assistant");
    EXPECT_EQ(stored[1]["reasoning"], "先想一想用户在问什么。");
    EXPECT_TRUE(QString::fromStdString(stored[1]["content"].get<std::string>())
                    .endsWith(QStringLiteral("第 23 段。")));
    pet::testing::settled_shot(desktop, *window, BOUND_S)
        .copy(*window)
        .save(QString::fromStdString(
            pet::testing::artifact_path("desktop_chat_window_done.png").string()));
    EXPECT_EQ(pet.terminate(30.0), 0) << pet.log_text();
}

TEST_F(DesktopChatWindow, KilledMidReplyTheProgramLeavesOnlyTheUsersWords) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto floor = desktop.map_plain_window(FLOOR_RECT, FLOOR_COLOUR);
    fake_.enqueue(pet::test::sse_reply({pet::test::sse_delta(QStringLiteral("回复的前一半"))}, 0,
                                       pet::test::FakeReply::End::Stall));
    write_config();

    PetProgram pet(desktop, data_);
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    const std::optional<QRect> window = open_chat(desktop, pet);
    ASSERT_TRUE(window) << pet.log_text();
    desktop.move_pointer(window->center());
    type_line(desktop, "tell me");
    ASSERT_TRUE(fake_.wait_for_requests(1, 60000)) << pet.log_text();
    // The user's words reach the disk before the reply begins.
    ASSERT_TRUE(pet::testing::poll_until([&] { return stored_messages().size() == 1; }, BOUND_S));

    EXPECT_EQ(pet.terminate(10.0, SIGKILL), 128 + SIGKILL);
    const json::Json stored = stored_messages();
    ASSERT_EQ(stored.size(), 1u) << stored.dump();
    EXPECT_EQ(stored[0]["role"], "user");
    EXPECT_EQ(stored[0]["content"], "tell me");
}

}  // namespace
}  // namespace pet::app
