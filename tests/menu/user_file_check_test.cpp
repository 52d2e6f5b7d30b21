// User-named pictures that are no small regular file: a FIFO would freeze
// the GUI thread in the image reader for good, a huge file for seconds.
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidgetAction>

#include "pet/menu/custom_file_icon.h"
#include "pet/menu/dozedeviv_entry.h"
#include "pet/menu/dozedeviv_window.h"
#include "pet/menu/fun_assets.h"
#include "pet/menu/modern_menu_style.h"
#include "pet/menu/quick_launch_menu.h"
#include "pet/menu/user_file_check.h"
#include "tests/support/captured_log.h"
#include "tests/support/watched_fifo.h"

namespace pet::menu {
namespace {

namespace fs = std::filesystem;

QImage avatar_of(const Json& config) {
    QMenu menu;
    apply_modern_menu_style(&menu, Json::object());
    QWidgetAction* action = add_dozedeviv_entry(&menu, config);
    const auto* avatar = action->defaultWidget()->findChild<QLabel*>("dozedevivAvatar");
    return avatar ? avatar->pixmap().toImage() : QImage();
}

// Every way a menu reads a user's picture, each given `path`; true when
// it showed the built-in picture instead.
struct Reader {
    const char* name;
    std::function<bool(const QString& path)> falls_back;
};

std::vector<Reader> readers() {
    return {
        {"easter-egg avatar",
         [](const QString& path) {
             return avatar_of(Json{{"avatar", path.toStdString()}}) == avatar_of(Json::object());
         }},
        {"easter-egg card",
         [](const QString& path) {
             DozedevivWindow card(
                 path, [] {}, [](DozedevivWindow*) {}, QStringLiteral("card"));
             return !card.loaded();
         }},
        {"custom menu icon",
         [](const QString& path) {
             QWidget widget;
             return custom_file_menu_icon(&widget, Json{{"path", path.toStdString()}}).isNull() &&
                    custom_icon_file_error(path) == QStringLiteral("请选择存在的图片文件");
         }},
        {"quick-launch icon",
         [](const QString& path) {
             QMenu menu;
             apply_modern_menu_style(&menu, Json::object());
             const QIcon icon = quick_app_icon(&menu, {"fifo", path, "application"});
             return !icon.isNull();
         }},
    };
}

TEST(UserPictureFiles, AFifoIsNeverOpenedAndTheBuiltInPictureShows) {
    QTemporaryDir dir;
    int round = 0;
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        // A fresh name per reader: the menus cache per path.
        pet::testing::WatchedFifo fifo(fs::path(dir.path().toStdString()) /
                                       ("picture-" + std::to_string(round++) + ".png"));
        const QString path = QString::fromStdString(fifo.path().string());
        pet::testing::CapturedLog log;
        EXPECT_TRUE(reader.falls_back(path));
        EXPECT_EQ(fifo.reader_opens(), 0) << "the image reader opened the FIFO";
        EXPECT_GE(log.count_containing(fifo.path().string()), 1) << "the log names the path";
    }
}

TEST(UserPictureFiles, AnOversizedPictureIsNotDecoded) {
    QTemporaryDir dir;
    const std::string huge = dir.filePath("huge.png").toStdString();
    std::ofstream(huge, std::ios::binary) << "\x89PNG";
    fs::resize_file(huge, USER_PICTURE_MAX_BYTES + 1);  // sparse: costs no disk
    pet::testing::CapturedLog log;
    EXPECT_EQ(avatar_of(Json{{"avatar", huge}}), avatar_of(Json::object()));
    EXPECT_EQ(log.count_containing(huge), 1);
    EXPECT_EQ(look_at_user_file(QString::fromStdString(dir.path().toStdString()),
                                USER_PICTURE_MAX_BYTES, true),
              UserFileLook::usable);
    EXPECT_EQ(look_at_user_file(dir.filePath("absent.png"), USER_PICTURE_MAX_BYTES),
              UserFileLook::missing);
    EXPECT_EQ(log.count_containing("absent.png"), 0) << "a deleted file falls back silently";
}

}  // namespace
}  // namespace pet::menu
