// The classic chat window on a virtual desktop with the real program and
// real input: with the window style "classic" the pet's menu entry
// "AI 对话" opens the narrow window, a typed line streams its answer in
// from the chat service (the loopback fake here), and the conversation on
// disk keeps the answer without the model's reasoning.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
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

}  // namespace
}  // namespace pet::app
