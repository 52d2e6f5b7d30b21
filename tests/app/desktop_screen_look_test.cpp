// The pet looks at the screen as a user asks it to: with a chat service of
// its own (a fake on the loopback) and a program in front, the look hotkey
// is pressed on the keyboard of the virtual desktop. The pet grabs the
// screen and sends it once, scaled down to 768 px, as a JPEG together with
// the program in front and the hint that the pet in the picture is itself;
// it says the model's answer in its bubble and keeps the exchange in the
// character's newest chat session.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/data_dir.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

// Last: Xlib's macros would break the toolkit's headers.
#include <X11/keysym.h>

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using pet::testing::bubble_box;
using pet::testing::colour_differs;
using pet::testing::foreground_box;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

constexpr double START_BOUND_S = 200.0;
constexpr double BOUND_S = 120.0;
constexpr double QUIT_BOUND_S = 30.0;

const QString PET_NAME = QStringLiteral("小黑");
const std::string FRONT_TITLE = "计划.txt - 记事本";
// Long enough for several lines and a dwell of some seconds, short of the
// bubble's paging.
const QString REPLY = QStringLiteral(
    "哇，你在写计划呀！我就站在你桌面左边看着呢。写完记得起来走走、喝口水，别一直盯着屏幕，"
    "眼睛也要歇一歇哦。");

// The pet stands in the left half; the program in front lies in the right
// half, clear of the pet and its bubble.
const QRect LEFT_PART(0, 0, 960, 1080);
const QRect FRONT_WINDOW(1300, 60, 480, 300);
const QColor FRONT_COLOUR(0x2e, 0x8b, 0x57);

QColor wallpaper() {
    return VirtualDesktop::wallpaper_colour();
}

void save(const QImage& image, const char* name) {
    image.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
}

// The lines of dark text in a bubble's body: bands of rows that hold ink,
// read inside the body away from its rounded edge.
int text_lines(const QImage& shot, QRect bubble) {
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    const QRect inside = bubble.adjusted(8, 4, -8, -4) & image.rect();
    const QColor fill = pet::testing::bubble_fill_colour();
    int lines = 0;
    bool in_line = false;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int ink = 0;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (colour_differs(row[x], fill, 96)) {
                ++ink;
            }
        }
        const bool inked = ink >= 2;
        if (inked && !in_line) {
            ++lines;
        }
        in_line = inked;
    }
    return lines;
}

// The program's own name as the pet reads it from /proc: the owner of the
// window in front is this test process.
std::string own_process_name() {
    return fs::read_symlink("/proc/self/exe").filename().string();
}

QImage decoded_jpeg(const QString& data_url, QByteArray* bytes) {
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    if (!data_url.startsWith(prefix)) {
        return {};
    }
    const auto decoded = QByteArray::fromBase64Encoding(data_url.mid(prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return {};
    }
    *bytes = *decoded;
    return QImage::fromData(*bytes, "JPEG");
}

// The messages of the character's most recently updated session file.
json::Json newest_session_messages(const fs::path& folder) {
    std::optional<json::Json> newest;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        const json::Json session =
            json::Json::parse(pet::testing::read_file(entry.path()), nullptr, false);
        if (session.is_discarded() || !session.is_object()) {
            continue;
        }
        if (!newest || session.value("updated_at", std::string()) >
                           newest->value("updated_at", std::string())) {
            newest = session;
        }
    }
    return newest ? newest->value("messages", json::Json::array()) : json::Json::array();
}

// Files under `root` changed since `since` that hold a JPEG: a captured
// screen stays in memory, never on disk.
std::vector<fs::path> jpegs_written_since(const fs::path& root, fs::file_time_type since) {
    std::vector<fs::path> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored) && it->last_write_time(ignored) >= since &&
            pet::testing::read_file(it->path()).rfind("\xFF\xD8\xFF", 0) == 0) {
            found.push_back(it->path());
        }
    }
    return found;
}

class DesktopScreenLook : public pet::testing::DataDirTest {};

TEST_F(DesktopScreenLook, TheLookHotkeySendsTheScreenOnceAndTheAnswerShowsAndIsKept) {
    pet::test::FakeChatProvider fake;
    // A breath before the answer, so the waiting line shows first.
    pet::test::FakeReply answer = pet::test::completion_reply({}, REPLY);
    answer.head_delay_ms = 1500;
    fake.enqueue(answer);

    const fs::path dir = data_dir();
    pet::testing::put_json(dir / "config.json",
                           {{"feature_activation",
                             {{"version", 1}, {"enabled", json::Json::array({"chat", "vision"})}}},
                            {"no_move", true},
                            {"hotkey_look_screen", "Ctrl+Alt+L"},
                            {"character_aliases", {{"vurodadu", PET_NAME.toStdString()}}},
                            {"chat",
                             {{"active_provider", "fake-look"},
                              {"providers",
                               {{"fake-look",
                                 {{"name", "本机服务"},
                                  {"base_url", fake.base_url()},
                                  {"model", "qwen-vl-max"}}}}}}}});
    ASSERT_TRUE(write_profile_geometry(dir, 0, {{"rx", 0.2}, {"ry", 1.0}}).ok());
    ASSERT_TRUE(write_profile_settings(dir, 0, {{"self_talk_enabled", false}}).ok());

    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    const auto front = desktop.map_plain_window(FRONT_WINDOW, FRONT_COLOUR);
    ASSERT_TRUE(front->ok());
    front->make_foreground(FRONT_TITLE);

    PetProgram pet(desktop, data_);
    ASSERT_TRUE(pet::testing::wait_for_foreground(desktop, START_BOUND_S, LEFT_PART))
        << "no pet stood on the desktop\n"
        << pet.log_text();
    ASSERT_TRUE(pet.wait_for_log("全局快捷键已生效：看看屏幕=Ctrl+Alt+L", START_BOUND_S))
        << pet.log_text();
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();

    const fs::file_time_type pressed = fs::file_time_type::clock::now();
    desktop.press_keys({XK_Control_L, XK_Alt_L, XK_l});
    ASSERT_TRUE(pet.wait_for_log("全局快捷键触发：看看屏幕", BOUND_S)) << pet.log_text();

    // While the model is asked, the pet says it is looking.
    std::optional<QRect> waiting;
    pet::testing::poll_until(
        [&] {
            if (!waiting) {
                const QImage shot = desktop.grab();
                waiting = bubble_box(shot, LEFT_PART);
                if (waiting) {
                    save(shot, "desktop_look_waiting.png");
                }
            }
            return fake.request_count() >= 1;
        },
        BOUND_S);
    ASSERT_EQ(fake.request_count(), 1u) << "the screen never reached the model\n" << pet.log_text();

    const pet::test::FakeRequest request = fake.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_TRUE(request.path.endsWith("/chat/completions")) << request.path.toStdString();
    const QJsonObject body = request.json();
    EXPECT_EQ(body["model"].toString(), "qwen-vl-max");
    const QJsonArray parts = body["messages"].toArray()[1].toObject()["content"].toArray();
    ASSERT_EQ(parts.size(), 2) << request.body.toStdString().substr(0, 2000);
    const QString asked = parts[0].toObject()["text"].toString();
    EXPECT_TRUE(asked.startsWith(
        QStringLiteral("（参考元数据：主人当前前台应用为 %1 | %2）")
            .arg(QString::fromStdString(own_process_name()), QString::fromStdString(FRONT_TITLE))))
        << asked.toStdString();
    EXPECT_TRUE(
        asked.contains(QStringLiteral("那就是你自己「%1」——你在主人桌面上的化身").arg(PET_NAME)))
        << asked.toStdString();

    // The picture is the desktop as it was, scaled to 768 px on its longest
    // edge: the program in front and the wallpaper where they stood, and the
    // pet in the left half.
    QByteArray jpeg;
    const QImage picture =
        decoded_jpeg(parts[1].toObject()["image_url"].toObject()["url"].toString(), &jpeg);
    ASSERT_FALSE(picture.isNull()) << "the image is not a JPEG data URL";
    save(picture, "desktop_look_sent.png");
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8\xFF"));
    const QRect screen = desktop.screen_rect();
    ASSERT_EQ(screen.size(), QSize(1920, 1080));
    EXPECT_EQ(picture.size(), QSize(768, 432));
    const double scale = 768.0 / 1920.0;
    const auto scaled = [scale](QPoint p) {
        return QPoint(int(p.x() * scale), int(p.y() * scale));
    };
    EXPECT_FALSE(colour_differs(picture.pixel(scaled(FRONT_WINDOW.center())), FRONT_COLOUR))
        << "the program in front is not in the picture";
    EXPECT_FALSE(colour_differs(picture.pixel(scaled(QPoint(1500, 700))), wallpaper()))
        << "the wallpaper is not in the picture";
    EXPECT_TRUE(foreground_box(picture, wallpaper(), QRect(0, 0, 384, 432)))
        << "no pet in the picture";

    // The answer in the pet's bubble: several lines of text where the
    // waiting line had one.
    QImage shot;
    std::optional<QRect> reply;
    const bool shown = pet::testing::poll_until(
        [&] {
            shot = desktop.grab();
            reply = bubble_box(shot, LEFT_PART);
            return reply && text_lines(shot, *reply) >= 2;
        },
        BOUND_S);
    save(shot, "desktop_look_reply.png");
    ASSERT_TRUE(shown) << "the answer never showed in a bubble\n" << pet.log_text();
    if (waiting) {
        EXPECT_GT(reply->height(), waiting->height());
    }
    const std::optional<QRect> speaker = foreground_box(
        shot, wallpaper(),
        QRect(reply->left() - 200, reply->bottom() + 8, reply->width() + 400, 600) & LEFT_PART);
    EXPECT_TRUE(speaker) << "no pet under the answer";
    EXPECT_EQ(pet.log_text().find("看看屏幕失败"), std::string::npos) << pet.log_text();

    // The exchange is kept in the character's newest session.
    const fs::path sessions = dir / "sessions" / "vurodadu";
    json::Json messages;
    const bool kept = pet::testing::poll_until(
        [&] {
            messages = newest_session_messages(sessions);
            return messages.size() >= 2;
        },
        BOUND_S);
    ASSERT_TRUE(kept) << "no session holds the look\n" << pet.log_text();
    ASSERT_EQ(messages.size(), 2u) << messages.dump();
    EXPECT_EQ(messages[0].value("role", ""), "user");
    EXPECT_EQ(messages[0].value("content", ""),
              "[看看屏幕] 前台窗口：" + own_process_name() + " | " + FRONT_TITLE);
    EXPECT_EQ(messages[1].value("role", ""), "assistant");
    EXPECT_EQ(messages[1].value("content", ""), REPLY.toStdString());

    const std::vector<fs::path> kept_pictures = jpegs_written_since(data_.root(), pressed);
    EXPECT_TRUE(kept_pictures.empty()) << "a picture was written: " << kept_pictures[0];
    EXPECT_EQ(pet.log_text().find("data:image"), std::string::npos);

    const auto code = pet.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(fake.request_count(), 1u);
}

}  // namespace
}  // namespace pet::app
