// Files dropped on a pet from another program, as a user drags them out of
// a file manager (real XDND between two processes, driven by XTEST): the pet
// eats them and asks whether to read them with the AI, and nothing reaches
// the chat provider while the question stands. Once the user agrees, the
// text goes to the provider with the instruction, the bubble reports
// progress and then the summary, and a session named after the file keeps
// both messages.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QThread>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/data_dir.h"
#include "pet/chat/session_store.h"
#include "pet/media/catalogue.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/app/build_paths.h"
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
constexpr double QUIT_BOUND_S = 30.0;

// The drag source stands on the left, the pet on the right.
const QRect SOURCE_RECT(120, 300, 320, 240);
const QRect PET_PART(960, 0, 960, 1080);
constexpr double PET_RX = 0.7;

const char* const INSTRUCTION =
    "请解读以上文件内容：先用两三句话概括它是什么、讲什么，再列出关键信息点；如果内容读不懂或像乱码"
    "，"
    "就直说。";

template <typename Done>
bool wait_until(Done done, double seconds) {
    return pet::testing::poll_until(done, seconds);
}

QColor wallpaper() {
    return VirtualDesktop::wallpaper_colour();
}

void save(const QImage& shot, const char* name) {
    shot.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

void pause_ms(int ms) {
    QThread::msleep(ms);
}

// The first of a bubble's buttons: the buttons are white on the bubble's
// cream body, laid out from the left.
std::optional<QRect> first_bubble_button(const QImage& grabbed, QRect bubble) {
    const QImage shot = grabbed.convertToFormat(QImage::Format_RGB32);
    std::vector<int> whites(std::size_t(bubble.width()), 0);
    QRect box;
    for (int y = bubble.top(); y <= bubble.bottom(); ++y) {
        for (int x = bubble.left(); x <= bubble.right(); ++x) {
            if (shot.pixel(x, y) == qRgb(255, 255, 255)) {
                ++whites[std::size_t(x - bubble.left())];
            }
        }
    }
    int left = -1;
    int right = -1;
    for (int i = 0; i < bubble.width(); ++i) {
        if (whites[std::size_t(i)] >= 4) {
            if (left < 0) {
                left = i;
            }
            right = i;
        } else if (left >= 0) {
            break;
        }
    }
    if (left < 0 || right - left < 10) {
        return std::nullopt;
    }
    int top = bubble.bottom();
    int bottom = bubble.top();
    for (int y = bubble.top(); y <= bubble.bottom(); ++y) {
        for (int x = bubble.left() + left; x <= bubble.left() + right; ++x) {
            if (shot.pixel(x, y) == qRgb(255, 255, 255)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return QRect(QPoint(bubble.left() + left, top), QPoint(bubble.left() + right, bottom));
}

// The chat requests the provider got; other calls (a balance query) aside.
std::vector<pet::test::FakeRequest> chat_requests(const pet::test::FakeChatProvider& provider) {
    std::vector<pet::test::FakeRequest> found;
    for (const pet::test::FakeRequest& request : provider.requests()) {
        if (request.json().contains("messages")) {
            found.push_back(request);
        }
    }
    return found;
}

class DesktopFileInterpret : public pet::testing::DataDirTest {
  protected:
    // XTEST moves from the source window to the pet, paced so that the two
    // programs exchange their XDND messages at every step, and a short
    // hold over the pet before the button goes up.
    void drag_to(VirtualDesktop& desktop, QPoint from, QPoint to) {
        desktop.move_pointer(from);
        pause_ms(150);
        desktop.press();
        pause_ms(100);
        constexpr int STEPS = 40;
        for (int i = 1; i <= STEPS; ++i) {
            desktop.move_pointer(from + (to - from) * i / STEPS);
            pause_ms(30);
        }
        for (int wiggle = 0; wiggle < 6; ++wiggle) {
            desktop.move_pointer(to + QPoint(wiggle % 2, 0));
            pause_ms(80);
        }
        desktop.release();
    }
};

// The sessions of the default character titled `title`, as the program
// wrote them.
std::vector<pet::chat::ChatSession> sessions_titled(const fs::path& dir, const std::string& title) {
    std::vector<pet::chat::ChatSession> found;
    pet::chat::SessionStore store(dir);
    for (pet::chat::ChatSession& session : store.list(std::string(media::DEFAULT_CHARACTER))) {
        if (session.custom_title == title) {
            found.push_back(std::move(session));
        }
    }
    return found;
}

// The seconds the first progress report of the log names; -1 without one.
int first_progress_seconds(const std::string& log) {
    const QRegularExpression report(QStringLiteral("文件解读：进度 已读 \\d+ 字 / (\\d+) 秒"));
    const QRegularExpressionMatch found = report.match(QString::fromStdString(log));
    return found.hasMatch() ? found.captured(1).toInt() : -1;
}

// A still shot of a bubble over the pet that has no buttons (not the
// question any more).
std::optional<QImage> plain_bubble_shot(const VirtualDesktop& desktop) {
    std::optional<QImage> found;
    wait_until(
        [&] {
            const QImage shot = desktop.grab();
            const std::optional<QRect> bubble = bubble_box(shot, PET_PART);
            if (bubble && !first_bubble_button(shot, *bubble)) {
                found = shot;
            }
            return found.has_value();
        },
        BOUND_S);
    return found;
}

TEST_F(DesktopFileInterpret, ADroppedFileIsReadOnlyAfterTheUserAgrees) {
    pet::test::FakeChatProvider provider;
    // The answer streams for about eleven seconds: progress reports at the
    // shortest interval the settings allow (5 s).
    std::vector<QByteArray> pieces;
    for (const char* piece :
         {"这是一份", "会议纪要，", "讲明天", "发布新版本。", "要点：", "周五前测完。"}) {
        pieces.push_back(pet::test::sse_delta(QString::fromUtf8(piece)));
    }
    const QString summary =
        QString::fromUtf8("这是一份会议纪要，讲明天发布新版本。要点：周五前测完。");
    pieces.push_back(pet::test::sse_delta({}, {}, "stop"));
    pieces.push_back(pet::test::sse_done());
    provider.enqueue(pet::test::sse_reply(pieces, 1400));

    const fs::path dir = data_dir();
    pet::testing::put_json(
        dir / "config.json",
        {{"no_move", true},
         {"self_talk_enabled", false},
         {"file_interpret", {{"enabled", true}, {"progress_interval_seconds", 5}}},
         {"chat",
          {{"active_provider", "fake"},
           {"providers",
            {{"fake",
              {{"base_url", provider.base_url()},
               {"model", "fake-model"},
               {"api_key", "sk-e2e"}}}}}}}});
    ASSERT_TRUE(write_profile_geometry(dir, 0, {{"rx", PET_RX}, {"ry", 1.0}}).ok());
    ASSERT_TRUE(save_active_set(dir, json::Json::array({0}), OnBroken::BackupOverwrite).ok());
    const fs::path notes =
        data_.write_file("drop/notes.md", "# 会议纪要\n明天发布新版本，周五前测完。\n");

    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    // Mapped before the pet, so that the overlay lies above it.
    QProcess source;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(desktop.display().name()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    env.remove("WAYLAND_DISPLAY");
    source.setProcessEnvironment(env);
    source.setProcessChannelMode(QProcess::ForwardedChannels);
    source.start(build_paths::drag_source_program(),
                 {QString::number(SOURCE_RECT.x()), QString::number(SOURCE_RECT.y()),
                  QString::number(SOURCE_RECT.width()), QString::number(SOURCE_RECT.height()),
                  QString::fromStdString(notes.string())});
    ASSERT_TRUE(source.waitForStarted(int(BOUND_S * 1000)));
    ASSERT_TRUE(wait_until([&] { return !desktop.windows_titled("拖拽源").empty(); }, BOUND_S))
        << "the drag source never showed";

    PetProgram pet(desktop, data_);
    ASSERT_TRUE(wait_until(
        [&] { return foreground_box(desktop.grab(), wallpaper(), PET_PART).has_value(); },
        SHOW_BOUND_S))
        << "the pet never stood on the desktop\n"
        << pet.log_text();
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();

    // A drop that missed the pet as its pose changed is tried again.
    bool asked = false;
    for (int attempt = 0; attempt < 5 && !asked; ++attempt) {
        const std::optional<QPoint> on_pet =
            desktop.point_at_pet(pet.pid(), wallpaper(), PET_PART, BOUND_S);
        ASSERT_TRUE(on_pet) << "the overlay never took input over the pet";
        drag_to(desktop, SOURCE_RECT.center(), *on_pet);
        asked = pet.wait_for_log("文件解读：询问是否解读 1 个文件", 15.0);
    }
    ASSERT_TRUE(asked) << "the pet never asked after five drops\n" << pet.log_text();

    QImage question;
    std::optional<QRect> bubble;
    ASSERT_TRUE(wait_until(
        [&] {
            question = desktop.grab();
            bubble = bubble_box(question, PET_PART);
            return bubble && first_bubble_button(question, *bubble);
        },
        BOUND_S))
        << "no question with buttons over the pet\n"
        << pet.log_text();
    save(question, "desktop_interpret_question.png");
    EXPECT_TRUE(chat_requests(provider).empty()) << "the file left before the user agreed";

    // The bubble follows the pet's pose, which changes as the eating ends
    // and at every idle action: the button is taken from a shot in which
    // the bubble stands still, and clicked again when a pose change moved
    // it from under the pointer.
    const auto started = [&] { return pet.log_text().find("文件解读：开始") != std::string::npos; };
    for (int attempt = 0; attempt < 5 && !started(); ++attempt) {
        std::optional<QPoint> button;
        ASSERT_TRUE(wait_until(
            [&] {
                const QImage first = desktop.grab();
                pause_ms(250);
                const QImage second = desktop.grab();
                const std::optional<QRect> before = bubble_box(first, PET_PART);
                const std::optional<QRect> after = bubble_box(second, PET_PART);
                if (before && after && *before == *after) {
                    if (const std::optional<QRect> found = first_bubble_button(second, *after)) {
                        button = found->center();
                    }
                }
                return button.has_value() || started();
            },
            BOUND_S))
            << "the question went away unanswered\n"
            << pet.log_text();
        if (button) {
            desktop.click(*button);
            pet.wait_for_log("文件解读：开始", 10.0);
        }
    }
    ASSERT_TRUE(started()) << "a click on 解读 never started the reading\n" << pet.log_text();

    ASSERT_TRUE(provider.wait_for_requests(1, int(BOUND_S * 1000))) << pet.log_text();
    const std::vector<pet::test::FakeRequest> sent = chat_requests(provider);
    ASSERT_EQ(sent.size(), 1u);
    const QJsonArray messages = sent.front().json().value("messages").toArray();
    ASSERT_FALSE(messages.isEmpty());
    const QJsonObject user_message = messages.last().toObject();
    EXPECT_EQ(user_message.value("role").toString(), "user");
    const QString asked_text = user_message.value("content").toString();
    EXPECT_TRUE(asked_text.contains(QString::fromUtf8("明天发布新版本，周五前测完。")))
        << asked_text.toStdString();
    EXPECT_TRUE(asked_text.endsWith(QString::fromUtf8(INSTRUCTION))) << asked_text.toStdString();

    ASSERT_TRUE(pet.wait_for_log("文件解读：进度", BOUND_S)) << pet.log_text();
    // The first report comes a whole interval after the start.
    EXPECT_GE(first_progress_seconds(pet.log_text()), 5) << pet.log_text();
    const std::optional<QImage> progress = plain_bubble_shot(desktop);
    ASSERT_TRUE(progress) << "no progress bubble over the pet";
    save(*progress, "desktop_interpret_progress.png");

    ASSERT_TRUE(pet.wait_for_log("文件解读：完成", BOUND_S)) << pet.log_text();
    const std::optional<QImage> done = plain_bubble_shot(desktop);
    ASSERT_TRUE(done) << "no summary bubble over the pet";
    save(*done, "desktop_interpret_summary.png");

    std::vector<pet::chat::ChatSession> kept;
    ASSERT_TRUE(wait_until(
        [&] {
            kept = sessions_titled(dir, "文件解读：notes.md");
            return kept.size() == 1 && kept.front().messages.size() == 2;
        },
        BOUND_S))
        << "no session holds the reading";
    const std::vector<pet::chat::ChatMessage>& held = kept.front().messages;
    EXPECT_EQ(held[0].role, "user");
    EXPECT_EQ(QString::fromStdString(held[0].content), asked_text);
    EXPECT_EQ(held[1].role, "assistant");
    EXPECT_EQ(QString::fromStdString(held[1].content), summary);
    // Nothing is distilled into memory from a file's text.
    EXPECT_EQ(chat_requests(provider).size(), 1u);

    source.kill();
    source.waitForFinished(int(QUIT_BOUND_S * 1000));
    const auto code = pet.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace pet::app
