#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>

#include "pet/dialogs/dialog_presenter.h"
#include "pet/settings/click_sound_pack_picker.h"
#include "pet/settings/color_picker.h"
#include "pet/settings/image_folder_listing.h"
#include "pet/settings/image_preview_drawer.h"
#include "pet/settings/masonry_flow.h"
#include "pet/settings/masonry_image_card.h"
#include "pet/settings/masonry_layout.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/resource_path_picker.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/scripted_dialogs.h"

namespace pet::settings {
namespace {

using pet::json::Json;
using test::wait_for;

TEST(ClickSoundPackPicker, ShowsAndReportsARecord) {
    struct Case {
        const char* name;
        Json pack;
        QString label;
        bool stack_shown;
        Json value;
    };
    const Case cases[] = {
        {"file in capitals", Json{{"kind", "  FILE "}, {"path", "  /s/click.wav "}}, "自定义单文件",
         true, Json{{"kind", "file"}, {"id", "custom"}, {"path", "/s/click.wav"}}},
        {"unknown built-in id", Json{{"kind", "builtin"}, {"id", "bell"}}, "默认包", false,
         Json{{"kind", "builtin"}, {"id", "default"}, {"path", ""}}},
        {"duck", Json{{"kind", "builtin"}, {"id", " duck "}}, "小黄鸭包", false,
         Json{{"kind", "builtin"}, {"id", "duck"}, {"path", ""}}},
        {"not a record", Json("duck"), "默认包", false,
         Json{{"kind", "builtin"}, {"id", "default"}, {"path", ""}}},
        {"folder", Json{{"kind", "folder"}, {"path", "/s"}}, "自定义文件夹（随机）", true,
         Json{{"kind", "folder"}, {"id", "custom"}, {"path", "/s"}}},
        {"unknown kind", Json{{"kind", "stream"}, {"path", "/s"}}, "默认包", false,
         Json{{"kind", "builtin"}, {"id", "default"}, {"path", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickSoundPackPicker picker(c.pack);
        EXPECT_EQ(picker.mode_select->currentText(), c.label);
        EXPECT_EQ(!picker.stack->isHidden(), c.stack_shown);
        EXPECT_EQ(picker.value(), c.value);
    }
}

TEST(ClickSoundPackPicker, KeepsTheHiddenFieldAndSignalsEveryChange) {
    ClickSoundPackPicker picker(Json{{"kind", "file"}, {"path", "/a.wav"}});
    QSignalSpy spy(&picker, &ClickSoundPackPicker::changed);
    EXPECT_EQ(picker.stack->currentWidget(), picker.file_picker);
    picker.mode_select->setCurrentData(QStringLiteral("builtin:default"));
    EXPECT_TRUE(picker.stack->isHidden());
    picker.mode_select->setCurrentData(QStringLiteral("file"));
    EXPECT_EQ(picker.value()["path"], "/a.wav");
    picker.folder_picker->edit->setText("/typed");
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(picker.value()["path"], "/a.wav");
    picker.set_pack(Json{{"kind", "file"}, {"path", "/a.wav"}});
    EXPECT_EQ(spy.count(), 3);
}

TEST(ResourcePathPicker, ChooserStartsAtTheFieldAndStoresAResolvedPath) {
    pet::test::ScriptedDialogs dialogs;
    pet::dialogs::ScopedDialogPresenter installed(dialogs);
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("real");
    QFile::link(dir.path() + "/real", dir.path() + "/link");
    const QString resolved = QDir(dir.path() + "/real").canonicalPath();

    ResourcePathPicker folder({}, true);
    dialogs.path_answers.push_back(dir.path() + "/link");
    folder.choose();
    ASSERT_EQ(dialogs.file_requests.size(), 1u);
    EXPECT_EQ(dialogs.file_requests[0].start_path, QDir::homePath());
    EXPECT_EQ(dialogs.file_requests[0].title, "选择图片目录");
    EXPECT_EQ(folder.text(), resolved);

    ResourcePathPicker sound(" builtin:agent-start ", false, AUDIO_NAME_FILTER);
    sound.choose();  // cancelled
    EXPECT_EQ(dialogs.file_requests[1].start_path, "builtin:agent-start");
    EXPECT_EQ(dialogs.file_requests[1].filter, AUDIO_NAME_FILTER);
    EXPECT_EQ(dialogs.file_requests[1].title, "选择图片");
    EXPECT_EQ(sound.text(), "builtin:agent-start");
}

TEST(ColorPicker, OnlyValidColoursReachTheSwatch) {
    pet::test::ScriptedDialogs dialogs;
    pet::dialogs::ScopedDialogPresenter installed(dialogs);
    ColorPicker picker("#336699");
    EXPECT_EQ(picker.button->color(), QColor("#336699"));
    picker.edit->setText("#12");
    EXPECT_EQ(picker.button->color(), QColor("#336699"));
    EXPECT_EQ(picker.text(), "#12");
    picker.edit->setText("not a colour");
    EXPECT_EQ(picker.button->color(), QColor("#336699"));
    picker.edit->setText("#12ab9f");
    EXPECT_EQ(picker.button->color(), QColor("#12ab9f"));

    dialogs.color_answers.push_back(QColor("#ABCDEF"));
    picker.button->click();
    ASSERT_EQ(dialogs.color_requests.size(), 1u);
    EXPECT_EQ(dialogs.color_requests[0].initial, QColor("#12ab9f"));
    EXPECT_EQ(dialogs.color_requests[0].title, "选择颜色");
    EXPECT_EQ(picker.text(), "#abcdef");
    EXPECT_EQ(picker.button->color(), QColor("#abcdef"));

    picker.edit->setText("#1");
    picker.choose();  // cancelled: nothing changes
    EXPECT_EQ(dialogs.color_requests[1].initial, QColor("#ffffff"));
    EXPECT_EQ(picker.text(), "#1");

    ColorSwatchButton swatch(QColor("bogus"));
    EXPECT_EQ(swatch.color(), QColor("#ffffff"));
}

TEST(ImagePreviewDrawer, WidthFollowsTheHost) {
    const std::pair<int, int> cases[] = {{700, 360}, {900, 414}, {1200, 480}, {800, 368}};
    for (const auto& [host, drawer] : cases) {
        SCOPED_TRACE(host);
        EXPECT_EQ(image_drawer_width(host), drawer);
    }
    QWidget host;
    host.resize(900, 600);
    host.show();
    auto* drawer = new ImagePreviewDrawer(&host);
    drawer->open_directory({});
    EXPECT_EQ(drawer->geometry(), QRect(486, 0, 414, 600));
    host.resize(1200, 700);
    EXPECT_EQ(drawer->geometry(), QRect(720, 0, 480, 700));
}

// The worked example: 100x100, 100x300, 300x100 and 100x100 pictures in a
// 420 px flow.
TEST(MasonryLayout, ShortestColumnFirst) {
    EXPECT_EQ(masonry_column_width(420, 3, 10), 133);
    const QSize pictures[] = {{100, 100}, {100, 300}, {300, 100}, {100, 100}};
    std::vector<int> heights;
    for (const QSize picture : pictures) {
        heights.push_back(masonry_image_height(picture, 133) + 28);
    }
    EXPECT_EQ(heights, (std::vector<int>{161, 258, 100, 161}));
    const MasonryPlacement placement = place_masonry(heights, 133, 3, 10);
    EXPECT_EQ(placement.positions, (std::vector<QPoint>{{0, 0}, {143, 0}, {286, 0}, {286, 110}}));
    EXPECT_EQ(placement.height, 271);
    EXPECT_EQ(masonry_image_height({}, 133), 96);

    QWidget flow;
    auto* layout = new MasonryLayout(&flow);
    for (const QSize picture : pictures) {
        layout->addWidget(new MasonryImageCard("p.png", picture, {}, &flow));
    }
    EXPECT_EQ(layout->heightForWidth(420), 271);
    layout->setGeometry(QRect(0, 0, 420, 271));
    EXPECT_EQ(layout->itemAt(3)->widget()->geometry(), QRect(286, 110, 133, 161));
    EXPECT_EQ(layout->minimumSize().width(), 300);
    EXPECT_EQ(layout->sizeHint(), QSize(420, layout->heightForWidth(420)));
}

class PictureFolder : public ::testing::Test {
  protected:
    void write_picture(const QString& name, QSize size, const char* format = "PNG") {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor("#3070c0"));
        ASSERT_TRUE(picture.save(dir.filePath(name), format));
    }
    void write_text(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList names(const std::vector<ListedPicture>& pictures) {
        QStringList listed;
        for (const ListedPicture& picture : pictures) {
            listed << QFileInfo(picture.path).fileName();
        }
        return listed;
    }
    QTemporaryDir dir_holder;
    QDir dir{dir_holder.path()};
};

TEST_F(PictureFolder, ListsRecognisedPicturesInPathOrder) {
    write_picture("c.jpeg", {40, 20}, "JPG");
    write_picture("b.PNG", {10, 30});
    write_text("a.txt", "text");
    write_text("d.png", "not a picture");
    dir.mkdir("e.png");
    const std::vector<ListedPicture> pictures = list_folder_pictures(dir.path());
    EXPECT_EQ(names(pictures), QStringList({"b.PNG", "c.jpeg"}));
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].size, QSize(10, 30));
    EXPECT_EQ(names(list_folder_pictures(dir.path(), 1)), QStringList({"b.PNG"}));
    EXPECT_TRUE(list_folder_pictures(dir.filePath("missing")).empty());
    EXPECT_TRUE(list_folder_pictures(dir.filePath("b.PNG")).empty());
}

// An empty field names no folder: the working directory, full of
// pictures here, is never listed.
TEST_F(PictureFolder, EmptyPathIsNoFolder) {
    write_picture("a.png", {10, 10});
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_TRUE(list_folder_pictures("").empty());
    EXPECT_TRUE(list_folder_pictures("   ").empty());
    QDir::setCurrent(saved);
}

TEST_F(PictureFolder, DecodesAtTheShownSize) {
    write_picture("big.png", {2000, 1000});
    const QImage cover = decode_preview_picture(dir.filePath("big.png"), {133, 96});
    EXPECT_EQ(cover.size(), QSize(192, 96));
    const QImage boxed = decode_preview_picture(dir.filePath("big.png"), {});
    EXPECT_EQ(boxed.size(), QSize(512, 256));
    write_picture("small.png", {50, 40});
    EXPECT_EQ(decode_preview_picture(dir.filePath("small.png"), {133, 230}).size(), QSize(50, 40));
    EXPECT_TRUE(decode_preview_picture(dir.filePath("none.png"), {133, 96}).isNull());
}

TEST_F(PictureFolder, DrawerListsOnTheWorkerAndDecodesOnlyShownCards) {
    for (int i = 0; i < 30; ++i) {
        write_picture(QStringLiteral("p%1.png").arg(i, 2, 10, QChar('0')), {300, 200});
    }
    write_text("notes.txt", "x");
    QWidget host;
    host.resize(900, 500);
    host.show();
    auto* drawer = new ImagePreviewDrawer(&host);
    QSignalSpy loaded(drawer, &ImagePreviewDrawer::loaded);
    drawer->open_directory(dir.path());
    EXPECT_TRUE(drawer->isVisible());
    EXPECT_EQ(drawer->path_label->text(), dir.path());
    ASSERT_TRUE(wait_for([&] { return loaded.count() == 1 && !drawer->flow->building(); }));
    EXPECT_EQ(drawer->count_label->text(), "30 张图片");
    EXPECT_FALSE(drawer->scroll->isHidden());
    EXPECT_TRUE(drawer->empty_label->isHidden());
    ASSERT_EQ(drawer->flow->cards().size(), 30u);
    ASSERT_TRUE(wait_for([&] { return drawer->flow->decoded_count() > 0; }));
    // Only the first screenful asked for its picture.
    int asked = 0;
    for (const MasonryImageCard* card : drawer->flow->cards()) {
        asked += card->decode_requested() ? 1 : 0;
    }
    EXPECT_LT(asked, 30);
    EXPECT_TRUE(drawer->flow->cards().back()->picture().isNull());

    drawer->open_directory(dir.filePath("missing"));
    ASSERT_TRUE(wait_for([&] { return loaded.count() == 2; }));
    EXPECT_EQ(drawer->count_label->text(), "0 张图片");
    EXPECT_TRUE(drawer->scroll->isHidden());
    EXPECT_FALSE(drawer->empty_label->isHidden());
    drawer->close_button->click();
    EXPECT_FALSE(drawer->isVisible());
}

TEST_F(PictureFolder, PreviewButtonReusesOneDrawerPerWindow) {
    write_picture("a.png", {10, 10});
    QWidget window;
    window.resize(900, 500);
    auto* picker = new ResourcePathPicker(dir.path(), true, IMAGE_NAME_FILTER, true, {}, &window);
    ASSERT_NE(picker->preview_button, nullptr);
    window.show();
    picker->preview_button->click();
    picker->preview_button->click();
    const auto drawers = window.findChildren<ImagePreviewDrawer*>();
    ASSERT_EQ(drawers.size(), 1);
    EXPECT_TRUE(wait_for([&] { return drawers[0]->count_label->text() == "1 张图片"; }));
    // A drawer destroyed with its window leaves nothing behind.
    ResourcePathPicker file_picker;
    EXPECT_EQ(file_picker.preview_button, nullptr);
}

}  // namespace
}  // namespace pet::settings
