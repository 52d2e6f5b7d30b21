// The proactive screen comment as a user meets it, with the real program on
// a virtual desktop: another program's window is active and whitelisted;
// after the dwell the pet sends that window's crop to the vision model (a
// loopback fake), says the reply in its bubble, counts the request, keeps
// the program and activity (never the title) and copies the comment into
// the chat session.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "pet/base/data_dir.h"
#include "pet/base/json_state_files.h"
#include "pet/coordination/feature_catalogue.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"
#include "tests/support/x11_active_window.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

// Start-up on a loaded machine, then the 8 s ticks: one notes the window,
// the capture comes at the first tick 15 s later.
constexpr double REQUEST_BOUND_S = 260.0;
constexpr double BOUND_S = 60.0;
constexpr double QUIT_BOUND_S = 30.0;
const QRect OTHER_WINDOW(1400, 80, 400, 300);
const char* const TITLE = "机密报告 - 编辑器";
const char* const REPLY = "主人盯着这片红色好久啦，要不要起来走走？";

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files below `root` whose text holds `needle`, the program's logs left
// out.
std::vector<fs::path> files_holding(const fs::path& root, const std::string& needle) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() &&
            entry.path().filename().string().find(".log") == std::string::npos &&
            file_text(entry.path()).find(needle) != std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
}

QImage sent_image(const pet::test::FakeRequest& request) {
    const QJsonArray parts =
        request.json()["messages"].toArray()[1].toObject()["content"].toArray();
    const QString url = parts[1].toObject()["image_url"].toObject()["url"].toString();
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    if (!url.startsWith(prefix)) {
        return {};
    }
    return QImage::fromData(QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), "JPEG");
}

TEST(DesktopProactive, ThePetCommentsOnTheWhitelistedWindowItWasShown) {
    pet::testing::TempDataDir data;
    pet::test::FakeChatProvider vision;
    QJsonObject message{{"role", "assistant"}, {"content", QString::fromUtf8(REPLY)}};
    vision.set_default_reply(pet::test::json_reply(QJsonObject{
        {"choices", QJsonArray{QJsonObject{{"message", message}, {"finish_reason", "stop"}}}}}));

    json::Json enabled = json::Json::array();
    for (const std::string& id : pet::features::migration_baseline()) {
        enabled.push_back(id);
    }
    for (const char* id : {"chat", "proactive"}) {
        if (std::find(enabled.begin(), enabled.end(), id) == enabled.end()) {
            enabled.push_back(id);
        }
    }
    const fs::path dir = data.config_home() / pet::app_folder_name();
    pet::testing::put_json(
        dir / "config.json",
        {{"feature_activation", {{"version", 1}, {"enabled", enabled}}},
         {"chat",
          {{"active_provider", "fake"},
           {"providers", {{"fake", {{"base_url", vision.base_url()}, {"timeout", 20}}}}}}},
         {"proactive_screen",
          {{"enabled", true},
           {"whitelist", json::Json::array({"sleep"})},
           {"dwell_seconds", 15}}}});

    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    // Another program's window, in front: a sleeper owns it.
    QProcess owner;
    owner.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(owner.waitForStarted(30000));
    pet::testing::ActiveForeignWindow window(desktop.display().name(), OTHER_WINDOW,
                                             QColor(220, 20, 20), pid_t(owner.processId()), TITLE);
    ASSERT_TRUE(window.ok());

    PetProgram pet(desktop, data);
    ASSERT_TRUE(vision.wait_for_requests(1, int(REQUEST_BOUND_S * 1000))) << "no vision request\n"
                                                                          << pet.log_text();
    const pet::test::FakeRequest request = vision.requests()[0];
    const QImage crop = sent_image(request);
    ASSERT_FALSE(crop.isNull()) << request.body.toStdString().substr(0, 400);
    EXPECT_EQ(crop.size(), OTHER_WINDOW.size()) << "the window's crop, unscaled";
    const QRgb middle = crop.pixel(crop.width() / 2, crop.height() / 2);
    EXPECT_GT(qRed(middle), 180);
    EXPECT_LT(qGreen(middle), 70);
    crop.save(
        QString::fromStdString(pet::testing::artifact_path("proactive_sent_crop.png").string()));

    // The cue goes after 2.5 s; the reply stays at least 6 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    QImage shot;
    const bool shown = pet::testing::poll_until(
        [&] {
            shot = desktop.grab();
            return pet::testing::bubble_box(shot).has_value();
        },
        BOUND_S);
    shot.save(QString::fromStdString(
        pet::testing::artifact_path("proactive_comment_bubble.png").string()));
    EXPECT_TRUE(shown) << "no bubble with the comment\n" << pet.log_text();

    const fs::path state_file = dir / "proactive_screen_state.json";
    const fs::path memory_file = dir / "proactive_screen_memory.json";
    ASSERT_TRUE(pet::testing::poll_until(
        [&] { return fs::exists(memory_file) && fs::exists(state_file); }, BOUND_S))
        << pet.log_text();
    EXPECT_EQ(read_json_object(state_file).data->at("count"), 1);
    const json::Json entries = read_json_object(memory_file).data->at("entries");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["process"], "sleep");
    EXPECT_EQ(entries[0]["activity"], "在电脑前");

    const std::string marker = "[主动识屏] 前台进程：sleep（在电脑前）";
    ASSERT_TRUE(
        pet::testing::poll_until([&] { return !files_holding(dir, marker).empty(); }, BOUND_S))
        << "no session holds the comment\n"
        << pet.log_text();
    const fs::path session = files_holding(dir, marker).front();
    EXPECT_NE(file_text(session).find(REPLY), std::string::npos);
    EXPECT_TRUE(files_holding(data.root(), TITLE).empty())
        << "the window's title was written down: " << files_holding(data.root(), TITLE).front();
    EXPECT_EQ(vision.request_count(), 1u);

    const auto code = pet.terminate(QUIT_BOUND_S);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    owner.kill();
    owner.waitForFinished(30000);
}

}  // namespace
}  // namespace pet::app
