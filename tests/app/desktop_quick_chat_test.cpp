// The quick chat as a user meets it on a virtual desktop: a click on the
// pet brings its line bubble, a click on that bubble opens the quick chat
// above the pet, a typed line and Enter send it to the chat provider (a
// loopback fake), the answer streams into the bubble as a short preview
// and the question and the answer land in the pet's session file. A long
// answer is cut in the bubble, whose "去聊天窗" opens the chat window.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>

#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/data_dir.h"
#include "pet/chat/chat_settings.h"
#include "pet/coordination/feature_catalogue.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using pet::testing::bubble_box;
using pet::testing::foreground_box;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

constexpr double SHOW_BOUND_S = 200.0;
constexpr double BOUND_S = 120.0;
constexpr double REACT_BOUND_S = 30.0;
constexpr double QUIT_BOUND_S = 30.0;
// The quick chat's window is at least 320 wide and its painted body, inset
// by the shadow, a little less; a pet's line bubble is narrower.
constexpr int QUICK_CHAT_MIN_WIDTH = 290;
// The buttons of the classic style are filled with its border colour.
const QColor BUTTON_FILL(0xef, 0xc2, 0x61);
const QRect PET_PART(500, 300, 900, 780);

QColor wallpaper() {
    return VirtualDesktop::wallpaper_colour();
}

void save(const QImage& shot, const char* name) {
    shot.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

// Every session file of the character, read whole.
std::string sessions_text(const fs::path& dir) {
    std::string all;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.path().extension() == ".json" && entry.path().filename() != "memory.json") {
            all += pet::testing::read_file(entry.path());
        }
    }
    return all;
}

// The rows of `box` crossed by a button, as bands from top to bottom. A
// button's row holds dozens of pixels of its fill (fewer where its label
// runs through); the close button is narrower, and the text field's and
// the bubble's outlines are single lines.
std::vector<QRect> button_bands(const QImage& grabbed, const QRect& box) {
    const QImage shot = grabbed.convertToFormat(QImage::Format_RGB32);
    std::vector<QRect> bands;
    std::optional<QRect> band;
    std::size_t widest = 0;
    for (int y = box.top(); y <= box.bottom() + 1; ++y) {
        std::vector<int> xs;
        if (y <= box.bottom()) {
            const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
            for (int x = box.left(); x <= box.right(); ++x) {
                if (!pet::testing::colour_differs(line[x], BUTTON_FILL, 6)) {
                    xs.push_back(x);
                }
            }
        }
        if (xs.size() >= 12 && xs.size() <= 160) {
            const QRect row(QPoint(xs[xs.size() / 2], y), QSize(1, 1));
            band = band ? band->united(row) : row;
            widest = std::max(widest, xs.size());
        } else if (band) {
            if (band->height() >= 12 && widest >= 34) {
                bands.push_back(*band);
            }
            band.reset();
            widest = 0;
        }
    }
    return bands;
}

// The pixels of `box` in the classic style's text colour.
int ink_pixels(const QImage& grabbed, const QRect& box) {
    const QImage shot = grabbed.convertToFormat(QImage::Format_RGB32);
    const QColor ink(0x40, 0x37, 0x25);
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            count += pet::testing::colour_differs(line[x], ink, 24) ? 0 : 1;
        }
    }
    return count;
}

class DesktopQuickChat : public pet::testing::DataDirTest {};

TEST_F(DesktopQuickChat, AClickOnThePetsLineOpensTheQuickChatThatAnswersAndKeepsTheTurn) {
    pet::test::FakeChatProvider fake;
    const QString answer = QStringLiteral("你好呀！我是你的**桌宠**，今天也要开心哦～");
    fake.enqueue(pet::test::sse_answer(
        {{answer.left(6), {}}, {answer.mid(6, 8), {}}, {answer.mid(14), {}}}, "stop", 150));

    const fs::path dir = data_dir();
    json::Json enabled = json::Json::array();
    for (const std::string& id : pet::features::migration_baseline()) {
        enabled.push_back(id);
    }
    chat::ChatSettings chat;
    chat.providers.front().base_url = fake.base_url();
    chat.providers.front().timeout = 30.0;
    pet::testing::put_json(dir / "config.json",
                           {{"no_move", true},
                            {"feature_activation", {{"version", 1}, {"enabled", enabled}}},
                            {"chat_memory_auto_extract", false},
                            {"chat", chat.to_dict(false)}});
    ASSERT_TRUE(write_profile_geometry(dir, 0, {{"rx", 0.5}, {"ry", 1.0}}).ok());
    ASSERT_TRUE(write_profile_settings(dir, 0,
                                       {{"click_show_self_talk", true},
                                        {"self_talk_enabled", false},
                                        {"self_talk_duration_seconds", 300},
                                        {"self_talk_texts", json::Json::array({"找我聊天吧"})}})
                    .ok());
    ASSERT_TRUE(save_active_set(dir, json::Json::array({0}), OnBroken::BackupOverwrite).ok());

    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    PetProgram pet(desktop, data_);
    ASSERT_TRUE(pet::testing::poll_until(
        [&] { return foreground_box(desktop.grab(), wallpaper(), PET_PART).has_value(); },
        SHOW_BOUND_S))
        << "the pet never stood on the desktop\n"
        << pet.log_text();
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();

    // A click that missed the pet as its pose changed is tried again.
    std::optional<QRect> line;
    for (int attempt = 0; attempt < 5 && !line; ++attempt) {
        const std::optional<QPoint> on_pet =
            desktop.point_at_pet(pet.pid(), wallpaper(), PET_PART, BOUND_S);
        ASSERT_TRUE(on_pet) << "the overlay never took input over the pet";
        desktop.click(*on_pet);
        pet::testing::poll_until(
            [&] {
                line = bubble_box(desktop.grab());
                return line.has_value();
            },
            10.0);
    }
    ASSERT_TRUE(line) << "no line after five clicks on the pet\n" << pet.log_text();
    EXPECT_LT(line->width(), QUICK_CHAT_MIN_WIDTH) << "the line bubble is not the quick chat";

    desktop.click(line->center());
    std::optional<QRect> quick;
    QImage opened;
    ASSERT_TRUE(pet::testing::poll_until(
        [&] {
            opened = desktop.grab();
            quick = bubble_box(opened);
            return quick && quick->width() >= QUICK_CHAT_MIN_WIDTH;
        },
        REACT_BOUND_S))
        << "a click on the line bubble opened no quick chat\n"
        << pet.log_text();
    save(opened, "desktop_quick_chat_opened.png");

    // The bubble opens with the focus in its text field; should a loaded
    // machine have lost it, a click into the field at the bubble's foot.
    const auto send_line = [&](const std::string& words, int turn) {
        const auto type = [&] {
            for (const char c : words) {
                desktop.key(static_cast<unsigned long>(c));
            }
            desktop.key(XK_Return);
        };
        type();
        if (!fake.wait_for_requests(turn, 20000)) {
            desktop.click(QPoint(quick->left() + 60, quick->bottom() - 20));
            type();
        }
        return fake.wait_for_requests(turn, int(REACT_BOUND_S * 1000));
    };
    ASSERT_TRUE(send_line("hi", 1)) << "the typed line never reached the chat provider\n"
                                    << pet.log_text();

    const fs::path sessions = dir / "sessions" / "vurodadu";
    const auto stored = [&](const std::string& question, const QString& reply) {
        return pet::testing::poll_until(
            [&] {
                const std::string text = sessions_text(sessions);
                return text.find("\"" + question + "\"") != std::string::npos &&
                       text.find(reply.toStdString()) != std::string::npos;
            },
            BOUND_S);
    };
    ASSERT_TRUE(stored("hi", answer)) << "the session holds no question and answer:\n"
                                      << sessions_text(sessions) << "\n"
                                      << pet.log_text();
    // The streamed preview is drawn in the style's text colour; before it
    // only the title was.
    const int title_ink = ink_pixels(opened, *quick);
    QImage answered;
    ASSERT_TRUE(pet::testing::poll_until(
        [&] {
            answered = desktop.grab();
            const std::optional<QRect> now = bubble_box(answered);
            return now && now->width() >= QUICK_CHAT_MIN_WIDTH &&
                   ink_pixels(answered, *now) > 2 * title_ink;
        },
        REACT_BOUND_S))
        << "the answer never showed in the bubble";
    save(answered, "desktop_quick_chat_answer.png");
    const QJsonObject asked = fake.requests().front().json();
    const QJsonArray messages = asked.value("messages").toArray();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().toObject().value("content").toString(), QStringLiteral("hi"));

    // A reply longer than the preview: the bubble shows its start and a
    // button to the chat window, the session keeps it whole.
    QString long_answer;
    for (int i = 0; long_answer.size() <= 160; ++i) {
        long_answer += QStringLiteral("第%1句：今天的风很温柔。").arg(i);
    }
    fake.enqueue(pet::test::sse_answer({{long_answer.left(80), {}}, {long_answer.mid(80), {}}},
                                       "stop", 150));
    ASSERT_TRUE(send_line("more", 2)) << pet.log_text();
    ASSERT_TRUE(stored("more", long_answer)) << sessions_text(sessions) << "\n" << pet.log_text();
    // Away from the buttons, whose hover colour differs.
    desktop.move_pointer(QPoint(40, 40));
    QImage truncated;
    std::vector<QRect> bands;
    const bool has_button = pet::testing::poll_until(
        [&] {
            truncated = desktop.grab();
            quick = bubble_box(truncated);
            bands = quick ? button_bands(truncated, *quick) : std::vector<QRect>{};
            return bands.size() == 2;
        },
        REACT_BOUND_S);
    save(truncated, "desktop_quick_chat_long_answer.png");
    ASSERT_TRUE(has_button) << "no button to the chat window under a long reply";
    desktop.click(bands.front().center());
    std::vector<QRect> chat_window;
    EXPECT_TRUE(pet::testing::poll_until(
        [&] {
            chat_window = desktop.windows_titled("AI 对话");
            return !chat_window.empty();
        },
        BOUND_S))
        << "the button opened no chat window\n"
        << pet.log_text();
    save(desktop.grab_all(), "desktop_quick_chat_full_chat.png");

    const auto code = pet.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(pet.log_text().find("退出前保存快速对话会话失败"), std::string::npos);
}

}  // namespace
}  // namespace pet::app
