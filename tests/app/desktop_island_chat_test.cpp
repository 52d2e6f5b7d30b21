// The island's chat bubble as a user meets it on a virtual desktop: a click
// on the island hides the pets (click action "toggle_pet"); with the click
// action "expand" the next click opens the chat bubble under the capsule,
// a question typed there reaches the chat provider (a loopback fake) and
// the streamed answer shows in the bubble; a click on the island closes
// it, and "显示桌宠" in it brings the pets back. The screens are kept as
// images.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/data_dir.h"
#include "pet/chat/chat_settings.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/app/desktop_chat_steps.h"
#include "tests/app/desktop_island_steps.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using pet::testing::PetProgram;
using pet::testing::poll_until;
using pet::testing::VirtualDesktop;

constexpr double SHOW_BOUND_S = 200.0;
constexpr double BOUND_S = 120.0;
constexpr double REACT_BOUND_S = 30.0;
constexpr double QUIT_BOUND_S = 30.0;
constexpr char BUBBLE_TITLE[] = "灵动岛对话";
const QRect PET_PART(500, 300, 900, 780);
// The classic style's buttons are filled with its border colour, its text
// is drawn in its ink.
const QColor BUTTON_FILL(0xef, 0xc2, 0x61);
const QColor INK(0x40, 0x37, 0x25);

QColor wallpaper() {
    return VirtualDesktop::wallpaper_colour();
}

std::optional<QRect> only_window(const VirtualDesktop& desktop, const char* title) {
    const std::vector<QRect> windows = desktop.windows_titled(title);
    return windows.size() == 1 ? std::optional<QRect>(windows.front()) : std::nullopt;
}

bool pets_shown(const VirtualDesktop& desktop) {
    return pet::testing::foreground_box(desktop.grab(), wallpaper(), PET_PART).has_value();
}

void keep(const VirtualDesktop& desktop, const QRect& around, const char* name) {
    const QImage shot = desktop.grab_all().copy(
        around.adjusted(-40, -20, 40, 40).intersected(desktop.screen_rect()));
    shot.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

int pixels_of(const QImage& grabbed, const QRect& box, const QColor& colour, int tolerance) {
    const QImage shot = grabbed.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            count += pet::testing::colour_differs(line[x], colour, tolerance) ? 0 : 1;
        }
    }
    return count;
}

// The middle of the first button in the left half of `box`: rows with
// dozens of pixels of button fill, at least 12 of them one after another.
// The text field's and the bubble's outlines are single rows, the close
// button stands at the right.
std::optional<QPoint> show_pets_button(const QImage& grabbed, const QRect& box) {
    const QImage shot = grabbed.convertToFormat(QImage::Format_RGB32);
    std::optional<QRect> band;
    for (int y = box.top(); y <= box.bottom() + 1; ++y) {
        int count = 0;
        int left = box.right();
        int right = box.left();
        if (y <= box.bottom()) {
            const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
            for (int x = box.left(); x <= box.center().x(); ++x) {
                if (!pet::testing::colour_differs(line[x], BUTTON_FILL, 6)) {
                    ++count;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        if (count >= 20 && count <= 200) {
            const QRect row(QPoint(left, y), QPoint(right, y));
            band = band ? band->united(row) : row;
        } else if (band && band->height() >= 12) {
            return band->center();
        } else {
            band.reset();
        }
    }
    return std::nullopt;
}

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// Whether a message stored in the sessions under `dir` holds `fragment`.
bool stored_with(const fs::path& dir, const std::string& fragment) {
    for (const json::Json& message : stored_chat_messages(dir)) {
        const json::Json content = message.value("content", json::Json());
        if (content.is_string() && content.get<std::string>().find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class DesktopIslandChat : public pet::testing::DataDirTest {};

TEST_F(DesktopIslandChat, WhileThePetsAreHiddenTheIslandOpensAChatThatAnswersAndBringsThemBack) {
    pet::test::FakeChatProvider fake;
    const QString answer = QStringLiteral("我一直在灵动岛上等你，想聊点什么都可以哦～");
    fake.enqueue(pet::test::sse_answer(
        {{answer.left(6), {}}, {answer.mid(6, 8), {}}, {answer.mid(14), {}}}, "stop", 150));

    const fs::path dir = data_dir();
    chat::ChatSettings chat;
    chat.providers.front().base_url = fake.base_url();
    chat.providers.front().timeout = 30.0;
    const fs::path config = dir / "config.json";
    pet::testing::put_json(
        config, {{"no_move", true},
                 {"feature_activation", features_with_island()},
                 {"chat_memory_auto_extract", false},
                 {"chat", chat.to_dict(false)},
                 {"dynamic_island", {{"enabled", true}, {"click_action", "toggle_pet"}}}});
    ASSERT_TRUE(write_profile_geometry(dir, 0, {{"rx", 0.5}, {"ry", 1.0}}).ok());
    ASSERT_TRUE(write_profile_settings(dir, 0, {{"self_talk_enabled", false}}).ok());
    ASSERT_TRUE(save_active_set(dir, json::Json::array({0}), OnBroken::BackupOverwrite).ok());

    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    PetProgram pet(desktop, data_);
    ASSERT_TRUE(poll_until([&] { return pets_shown(desktop); }, SHOW_BOUND_S))
        << "the pet never stood on the desktop\n"
        << pet.log_text();
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    std::optional<QRect> island;
    ASSERT_TRUE(poll_until(
        [&] {
            island = island_rect(desktop);
            return island && island->height() == 44;
        },
        BOUND_S))
        << pet.log_text();

    // Toggle: the click hides every pet.
    desktop.click(island->center());
    ASSERT_TRUE(poll_until([&] { return !pets_shown(desktop); }, REACT_BOUND_S))
        << "a click on the island left the pets shown\n"
        << pet.log_text();

    // Expand: with the pets hidden, the click opens the chat bubble.
    const auto applied = [&] { return occurrences(pet.log_text(), "已应用外部配置变更"); };
    const std::size_t applied_before = applied();
    json::Json stored = pet::testing::get_json(config);
    stored["dynamic_island"]["click_action"] = "expand";
    pet::testing::replace_text(config, json::dump(stored));
    ASSERT_TRUE(poll_until([&] { return applied() > applied_before; }, BOUND_S))
        << "the program never took the changed configuration\n"
        << pet.log_text();
    desktop.click(island->center());
    std::optional<QRect> bubble;
    ASSERT_TRUE(poll_until(
        [&] {
            bubble = only_window(desktop, BUBBLE_TITLE);
            return bubble.has_value();
        },
        REACT_BOUND_S))
        << "a click on the island opened no chat bubble\n"
        << pet.log_text();
    EXPECT_EQ(bubble->top(), island->bottom() + 8) << "not 8 px under the capsule";
    EXPECT_FALSE(pets_shown(desktop));
    QImage opened;
    ASSERT_TRUE(poll_until(
        [&] {
            opened = desktop.grab_all();
            return pixels_of(opened, *bubble, pet::testing::bubble_fill_colour(), 6) > 1000;
        },
        REACT_BOUND_S))
        << "the bubble was never painted";
    keep(desktop, bubble->united(*island), "island_chat_opened.png");

    // Typed as a hand types; should a loaded machine have lost the focus,
    // a click into the text field at the bubble's foot. A line the bubble
    // took (it is in the session at once) is not typed again: a second
    // Enter would stop its answer.
    const auto taken = [&] { return fake.request_count() > 0 || stored_with(dir, "hi"); };
    type_line(desktop, "hi");
    if (!poll_until(taken, 20.0)) {
        desktop.click(QPoint(bubble->left() + 60, bubble->bottom() - 32));
        type_line(desktop, "hi");
    }
    ASSERT_TRUE(fake.wait_for_requests(1, int(REACT_BOUND_S * 1000)))
        << "the typed line never reached the chat provider\n"
        << pet.log_text();
    ASSERT_TRUE(poll_until(
        [&] { return stored_with(dir, "hi") && stored_with(dir, answer.toStdString()); }, BOUND_S))
        << "the session holds no question and answer:\n"
        << stored_chat_messages(dir).dump() << "\n"
        << pet.log_text();
    const int title_ink = pixels_of(opened, *bubble, INK, 24);
    QImage answered;
    ASSERT_TRUE(poll_until(
        [&] {
            answered = desktop.grab_all();
            return pixels_of(answered, *bubble, INK, 24) > title_ink * 3 / 2;
        },
        REACT_BOUND_S))
        << "the answer never showed in the bubble";
    keep(desktop, bubble->united(*island), "island_chat_answer.png");

    // A click on the island closes the bubble; the next opens it again.
    desktop.click(island->center());
    ASSERT_TRUE(poll_until([&] { return !only_window(desktop, BUBBLE_TITLE); }, REACT_BOUND_S))
        << "a click on the island left the bubble open\n"
        << pet.log_text();
    desktop.click(island->center());
    ASSERT_TRUE(poll_until(
        [&] {
            bubble = only_window(desktop, BUBBLE_TITLE);
            return bubble.has_value();
        },
        REACT_BOUND_S))
        << pet.log_text();

    // "显示桌宠", found by its fill with the pointer away from it.
    desktop.move_pointer(QPoint(40, desktop.screen_rect().bottom() - 40));
    std::optional<QPoint> button;
    QImage reopened;
    ASSERT_TRUE(poll_until(
        [&] {
            reopened = desktop.grab_all();
            button = show_pets_button(reopened, *bubble);
            return button.has_value();
        },
        REACT_BOUND_S))
        << "no button to show the pets";
    keep(desktop, bubble->united(*island), "island_chat_reopened.png");
    desktop.click(*button);
    EXPECT_TRUE(poll_until([&] { return pets_shown(desktop); }, REACT_BOUND_S))
        << "显示桌宠 brought no pet back\n"
        << pet.log_text();
    EXPECT_TRUE(poll_until([&] { return !only_window(desktop, BUBBLE_TITLE); }, REACT_BOUND_S));
    keep(desktop, desktop.screen_rect().adjusted(40, 20, -40, -40), "island_chat_pets_back.png");

    const auto code = pet.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << pet.log_text();
}

}  // namespace
}  // namespace pet::app
