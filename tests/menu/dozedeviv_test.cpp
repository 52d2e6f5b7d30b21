#include <gtest/gtest.h>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidgetAction>

#include "pet/base/program_assets.h"
#include "pet/base/random_source.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/menu/deferred_menu_commands.h"
#include "pet/menu/dozedeviv_entry.h"
#include "pet/menu/dozedeviv_window.h"
#include "pet/menu/fun_assets.h"
#include "pet/menu/modern_menu_style.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/virtual_desktop.h"

namespace pet::menu {
namespace {

// Always the first of what is left: draws are predictable.
class FirstPick final : public pet::RandomSource {
  public:
    int randint(int lo, int) override { return lo; }
    std::size_t pick_index(std::size_t) override { return 0; }
};

class PictureFolder : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString picture(const QString& name, QSize size = QSize(40, 30)) const {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path(name)));
        return path(name);
    }
    QString junk(const QString& name) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        return path(name);
    }
    // A picture whose header reads but whose data is cut off.
    QString truncated(const QString& name) const {
        const QString whole = picture(name, QSize(64, 64));
        QFile file(whole);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        file.resize(60);
        return whole;
    }
    Json config_for(const QString& folder) const {
        return Json{{"enabled", true}, {"image_dir", folder.toStdString()}};
    }

    QTemporaryDir dir_;
    FirstPick first;
};

TEST(FunAssets, StoredPathsAndTheirResolution) {
    const QString assets = QString::fromStdString(pet::program_assets_dir().string());
    const QString avatar = diduruvude_image_path();
    ASSERT_TRUE(QFile::exists(avatar)) << "the built-in avatar ships with the program";
    const struct {
        QString value;
        QString stored;
    } stored[] = {
        {assets + "/dev_aruv_ivi_dazo/dozedeviv.jpg", "assets/dev_aruv_ivi_dazo/dozedeviv.jpg"},
        {"/elsewhere/me.png", "/elsewhere/me.png"},
        {"pictures/me.png", "pictures/me.png"},
        {"  ", "default"},
    };
    for (const auto& c : stored) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(store_fun_asset(c.value, "default"), c.stored);
    }
    const struct {
        QString path;
        QString resolved;
    } resolved[] = {
        {"assets/dev_aruv_ivi_dazo/dozedeviv.jpg", avatar},
        {"assets/dev_aruv_ivi_dazo/absent.jpg", "fallback"},
        {" ", "fallback"},
        {"/no/such/file.png", "fallback"},
    };
    for (const auto& c : resolved) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(QFileInfo(resolve_fun_asset(c.path, "fallback")), QFileInfo(c.resolved));
    }
}

TEST_F(PictureFolder, PicturesComeFromTheFolderElseFromTheBuiltInOnes) {
    junk("a.png");
    const QString good = picture("b.jpg");
    junk("c.txt");
    // Unreadable files are passed over; names are only filtered by suffix.
    EXPECT_EQ(popup_image_candidates(dir_.path()), (QStringList{path("a.png"), good}));
    EXPECT_EQ(choose_popup_image(dir_.path(), first), good);

    QFile::remove(good);
    const std::optional<QString> fallback = choose_popup_image(dir_.path(), first);
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ(QFileInfo(*fallback).absolutePath(),
              QFileInfo(default_popup_image_dir()).absoluteFilePath());
    EXPECT_GE(popup_image_candidates(default_popup_image_dir()).size(), 2);
}

TEST(DozedevivCards, SideFollowsTheScreen) {
    EXPECT_EQ(dozedeviv_card_side(std::nullopt), 520);
    EXPECT_EQ(dozedeviv_card_side(1040), 560);
    EXPECT_EQ(dozedeviv_card_side(600), 384);
    EXPECT_EQ(dozedeviv_card_side(400), 280);
}

TEST_F(PictureFolder, CardsCascadeAreCappedAndDecodedAtTheirShownSize) {
    picture("big.png", QSize(3000, 1500));
    DozedevivWindowManager manager(&first);
    std::vector<int> offsets;
    for (int i = 0; i < 8; ++i) {
        const DozedevivCardOpening opening = manager.open_window(config_for(dir_.path()), false);
        ASSERT_NE(opening.window, nullptr) << opening.error.toStdString();
        offsets.push_back(opening.window->property("cascadeOffset").toInt());
    }
    EXPECT_EQ(offsets, (std::vector<int>{0, 24, 48, 72, 96, 120, 144, 0}));

    DozedevivWindow* card = manager.windows().front();
    card->grab().save(QString::fromStdString(pet::testing::artifact_path("dozedeviv_card.png")));
    const int side =
        dozedeviv_card_side(QGuiApplication::primaryScreen()->availableGeometry().height());
    EXPECT_EQ(card->size(), QSize(side + 36, side + 82));
    auto* image = card->findChild<QLabel*>("dozedevivFullImage");
    ASSERT_NE(image, nullptr);
    const QPixmap shown = image->pixmap();
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    EXPECT_LE(shown.width(), qRound(side * ratio));
    EXPECT_EQ(shown.width(), 2 * shown.height());

    for (int i = 0; i < 2 * DOZEDEVIV_MAX_CARDS; ++i) {
        ASSERT_NE(manager.open_window(config_for(dir_.path()), false).window, nullptr);
    }
    EXPECT_EQ(manager.windows().size(), std::size_t(DOZEDEVIV_MAX_CARDS));
    manager.close_all();
    EXPECT_TRUE(manager.windows().empty());
}

TEST_F(PictureFolder, ClosingACardLetsTheManagerForgetIt) {
    picture("one.png");
    DozedevivWindowManager manager(&first);
    DozedevivWindow* card = manager.open_window(config_for(dir_.path()), false).window;
    ASSERT_NE(card, nullptr);
    manager.open_window(config_for(dir_.path()), false);
    card->close();
    ASSERT_EQ(manager.windows().size(), 1u);
    EXPECT_NE(manager.windows().front().data(), card);
}

TEST_F(PictureFolder, AClickOnTheRowOpensACardAfterTheMenuOrSaysWhyNot) {
    pet::test::ScriptedDialogs dialogs;
    pet::dialogs::ScopedDialogPresenter presenter(dialogs);
    QMenu menu;
    apply_modern_menu_style(&menu, Json::object());
    // A folder whose only file is broken falls back to the built-in
    // pictures, so the click still opens a card.
    junk("broken.png");
    QWidgetAction* action = add_dozedeviv_entry(
        &menu, Json{{"title", std::string(60, 'W')}, {"image_dir", dir_.path().toStdString()}});
    auto* row = qobject_cast<DozedevivMenuEntry*>(action->defaultWidget());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->sizeHint(), QSize(224, 39));
    menu.popup(QPoint(40, 40));
    QApplication::processEvents();
    auto* title = row->findChild<QLabel*>("dozedevivTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << "a long title is cut with an ellipsis";
    menu.grab().save(QString::fromStdString(pet::testing::artifact_path("dozedeviv_row.png")));

    const std::size_t before = dozedeviv_windows().windows().size();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10),
                        row->mapToGlobal(QPointF(10, 10)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(row, &release);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(dozedeviv_windows().windows().size(), before) << "nothing opens while the menu shows";
    for (auto& command : take_deferred_menu_callbacks(&menu)) {
        command();
    }
    ASSERT_EQ(dozedeviv_windows().windows().size(), before + 1);
    EXPECT_TRUE(dialogs.boxes.empty());
    dozedeviv_windows().close_all();

    // A picture that cannot be decoded is reported in a box.
    QFile::remove(path("broken.png"));
    const QString cut = truncated("cut.png");
    QMenu again;
    QWidgetAction* second =
        add_dozedeviv_entry(&again, Json{{"image_dir", dir_.path().toStdString()}});
    again.popup(QPoint(40, 40));
    QApplication::processEvents();
    QApplication::sendEvent(second->defaultWidget(), &release);
    for (auto& command : take_deferred_menu_callbacks(&again)) {
        command();
    }
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("彩蛋图片不可用"));
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("无法读取彩蛋图片: ") + cut);
    EXPECT_TRUE(dozedeviv_windows().windows().empty());
}

}  // namespace
}  // namespace pet::menu
