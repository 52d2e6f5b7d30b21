// The pet's chat window on a virtual desktop with the real program and
// real input, over the night-city wallpaper with following on: the pet's
// menu entry "AI 对话" opens it beside the pet without covering it, the wallpaper shows dark behind
// its panels, the column's button starts a second conversation and a click on the first one's row
// switches back to it, dragging the pet takes the window along, and the confirmation card's delete
// removes a conversation.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>
#include <QRegularExpression>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <X11/keysym.h>

#include "pet/base/data_dir.h"
#include "pet/chat/session_store.h"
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
constexpr char CHARACTER[] = "vurodadu";
// Where the column's parts lie in the window: the panel 7 px inside it,
// the column's margins, the new-conversation button under the brand row,
// the rows under the 今天 header.
const QPoint NEW_CONVERSATION(126, 86);
const QPoint SECOND_ROW(126, 240);
const QPoint DELETE_CURRENT(176, 655);

class DesktopChatColumn : public pet::testing::DataDirTest {
  protected:
    fs::path folder() const { return data_.config_home() / app_folder_name(); }

    // Without the island: the test finds the pet as whatever stands out of
    // the bare desktop.
    void write_config() {
        pet::testing::put_json(
            folder() / "config.json",
            {{"no_move", true},
             {"dynamic_island", {{"enabled", false}}},
             {"context_menu_layout", chat_first_menu_layout()},
             {"modern_chat_background", "builtin:cyber-night"},
             {"chat_follow_pet", true},
             {"chat",
              {{"active_provider", "openai-main"},
               {"providers", {{"openai-main", {{"base_url", fake_.base_url()}}}}}}},
             {"chat_memory_auto_extract", false}});
    }

    // A conversation from before, whose words the next request carries
    // once it is the current one again.
    void write_old_conversation() {
        chat::SessionStore store(folder());
        chat::ChatSession session = store.create(CHARACTER, "openai-main", "");
        for (const auto& [role, content] :
             {std::pair{"user", "旧的问题"}, std::pair{"assistant", "旧的回答"}}) {
            chat::ChatMessage message;
            message.role = role;
            message.content = content;
            session.messages.push_back(message);
        }
        store.save(session);
        store.flush();
    }

    std::size_t stored_sessions() const {
        std::size_t count = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder() / "sessions", ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->path().extension() == ".json" &&
                it->path().filename() != chat::CHARACTER_MEMORY_FILE)
                ++count;
        }
        return count;
    }

    static std::optional<QRect> chat_window(const VirtualDesktop& desktop) {
        const auto found = desktop.windows_titled("AI 对话");
        return found.empty() ? std::nullopt : std::optional<QRect>(found.front());
    }

    FakeChatProvider fake_;
};

TEST_F(DesktopChatColumn, OpensBesideThePetOverTheWallpaperSwitchesFollowsAndDeletes) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    write_config();
    write_old_conversation();
    fake_.enqueue(pet::test::sse_answer({{QStringLiteral("又见面了"), ""}}));

    PetProgram pet(desktop, data_);
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    const QColor wallpaper = VirtualDesktop::wallpaper_colour();
    const std::optional<QRect> pet_box = pet::testing::wait_for_foreground(desktop, BOUND_S);
    ASSERT_TRUE(pet_box) << pet.log_text();

    std::optional<QRect> window =
        open_chat_from_pet_menu(desktop, pet, wallpaper, desktop.screen_rect(), BOUND_S);
    ASSERT_TRUE(window) << "no chat window after the menu entry\n" << pet.log_text();
    // Beside the pet, which stays in sight.
    const QImage opened = pet::testing::settled_shot(desktop, *window, BOUND_S);
    ASSERT_FALSE(opened.isNull());
    window = chat_window(desktop);
    ASSERT_TRUE(window);
    // The window keeps clear of the pet's body box; a pose may reach a little
    // past it, so the pixels' middle is what must stay uncovered.
    EXPECT_FALSE(window->contains(pet_box->center()))
        << "window " << window->x() << "," << window->y() << " " << window->width() << "x"
        << window->height() << " pet " << pet_box->x() << "," << pet_box->y();
    const QImage shot = desktop.grab_all();
    shot.copy(*window).save(QString::fromStdString(
        pet::testing::artifact_path("desktop_chat_column_wallpaper.png").string()));
    // The night city shows dark under the conversation; the column stands
    // first in the row.
    const QPoint conversation = window->topLeft() + QPoint(window->width() * 5 / 8, 300);
    EXPECT_LT(QColor(shot.pixel(conversation)).lightness(), 110);
    ASSERT_EQ(stored_sessions(), 1u);

    // A second conversation from the column's button, then back to the
    // first one by its row.
    desktop.click(window->topLeft() + NEW_CONVERSATION);
    ASSERT_TRUE(pet::testing::poll_until([&] { return stored_sessions() == 2; }, BOUND_S))
        << pet.log_text();
    const QImage fresh = pet::testing::settled_shot(desktop, *window, BOUND_S);
    fresh.save(QString::fromStdString(
        pet::testing::artifact_path("desktop_chat_column_new.png").string()));
    desktop.click(window->topLeft() + SECOND_ROW);
    const QImage back = pet::testing::settled_shot(desktop, *window, BOUND_S);
    back.save(QString::fromStdString(
        pet::testing::artifact_path("desktop_chat_column_back.png").string()));
    // Typed into the composer at the bottom: the request carries the old
    // conversation.
    desktop.click(window->topLeft() + QPoint(window->width() * 5 / 8, window->height() - 110));
    type_line(desktop, "again");
    ASSERT_TRUE(fake_.wait_for_requests(1, 60000)) << pet.log_text();
    const QJsonArray messages = fake_.requests()[0].json().value("messages").toArray();
    QStringList contents;
    for (const auto& message : messages)
        contents << message.toObject().value("content").toString();
    // History turns carry their send time in front.
    EXPECT_EQ(contents.filter(QRegularExpression(QStringLiteral("旧的问题$"))).size(), 1)
        << contents.join("|").toStdString();
    EXPECT_EQ(contents.last(), QStringLiteral("again"));
    EXPECT_EQ(stored_sessions(), 2u);

    // Dragging the pet along the free part of the screen it stands in
    // takes the window along.
    const QRect before = *window;
    const QRect screen = desktop.screen_rect();
    const std::vector<QRect> strips = {
        QRect(QPoint(screen.left(), before.bottom() + 1), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(screen.right(), before.top() - 1)),
        QRect(screen.topLeft(), QPoint(before.left() - 1, screen.bottom())),
        QRect(QPoint(before.right() + 1, screen.top()), screen.bottomRight())};
    QRect pet_side;
    for (const QRect& strip : strips) {
        if (strip.contains(pet_box->center())) {
            pet_side = strip;
            break;
        }
    }
    ASSERT_FALSE(pet_side.isNull()) << "the pet shares no free strip with the window";
    const bool across = pet_side.width() == screen.width();
    const QPoint shift = across
                             ? QPoint(pet_box->center().x() > screen.center().x() ? -600 : 600, 0)
                             : QPoint(0, pet_box->center().y() > screen.center().y() ? -300 : 300);
    auto find_pet = [&] {
        return pet::testing::foreground_box(desktop.grab(), wallpaper, pet_side);
    };
    bool carried = false;
    for (int attempt = 0; attempt < 5 && !carried; ++attempt) {
        const std::optional<QPoint> grip =
            desktop.point_at_pet(pet.pid(), wallpaper, pet_side, BOUND_S);
        ASSERT_TRUE(grip) << "the pet never stood still to be taken";
        carried = desktop.drag_carrying(*grip, *grip + shift, 60, 20, find_pet);
    }
    ASSERT_TRUE(carried) << pet.log_text();
    const std::optional<QRect> dropped = find_pet();
    ASSERT_TRUE(dropped);
    // Moved the pet's way by a good part of the drag, still beside it.
    const auto along = [&](const QRect& rect) {
        return across ? rect.left() * (shift.x() > 0 ? 1 : -1)
                      : rect.top() * (shift.y() > 0 ? 1 : -1);
    };
    std::optional<QRect> after;
    EXPECT_TRUE(pet::testing::poll_until(
        [&] {
            after = chat_window(desktop);
            return after && along(*after) - along(before) > shift.manhattanLength() / 3;
        },
        BOUND_S))
        << "window from " << before.x() << "," << before.y() << " to " << (after ? after->x() : -1)
        << "," << (after ? after->y() : -1);
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->contains(dropped->center()));
    desktop.grab_all().save(QString::fromStdString(
        pet::testing::artifact_path("desktop_chat_column_followed.png").string()));

    // The footer's delete asks with the card; its delete button removes
    // the conversation's file.
    desktop.click(after->topLeft() + DELETE_CURRENT);
    std::optional<QRect> card;
    ASSERT_TRUE(pet::testing::poll_until(
        [&] {
            const auto found = desktop.windows_titled("删除对话");
            if (!found.empty())
                card = found.front();
            return card.has_value();
        },
        BOUND_S))
        << pet.log_text();
    const QImage asked = pet::testing::settled_shot(desktop, *card, BOUND_S);
    asked.save(QString::fromStdString(
        pet::testing::artifact_path("desktop_chat_column_delete_card.png").string()));
    // The confirm button: right-aligned in the card, above its margins.
    desktop.click(card->bottomRight() - QPoint(16 + 26 + 46, 20 + 22 + 19));
    EXPECT_TRUE(pet::testing::poll_until([&] { return stored_sessions() == 1; }, BOUND_S))
        << pet.log_text();
    EXPECT_EQ(pet.terminate(30.0), 0) << pet.log_text();
}

}  // namespace
}  // namespace pet::app
