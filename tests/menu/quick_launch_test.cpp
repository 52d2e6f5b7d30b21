
#include <gtest/gtest.h>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include "pet/base/image_bounds.h"
#include "pet/menu/menu_action_registry.h"
#include "pet/menu/modern_menu_style.h"
#include "pet/menu/pet_pixmap_icon.h"
#include "pet/menu/quick_launch_launcher.h"
#include "pet/menu/quick_launch_menu.h"
#include "tests/menu/fake_menu_host.h"
#include "tests/menu/recording_opener.h"
#include "tests/support/captured_log.h"
#include "tests/support/scoped_env.h"

namespace pet::menu {
namespace {

using testing::FakeMenuHost;
using testing::RecordingOpener;

// A folder with one of each kind of thing a user puts into the list.
class QuickLaunchFiles : public ::testing::Test {
  protected:
    QuickLaunchFiles() {
        write("notes.txt", "hello", false);
        write("tool.sh", "#!/bin/sh\nexit 0\n", true);
        write("editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\nExec=/usr/bin/editor --new %U\n",
              false);
        write("link.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org\n", false);
        QDir(dir_.path()).mkdir("folder");
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    void write(const QString& name, const char* text, bool executable) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        if (executable) {
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        }
    }
    static QuickLaunchEntry app(const QString& path) {
        return {QStringLiteral("entry"), path, QStringLiteral("application")};
    }

    QTemporaryDir dir_;
};

TEST_F(QuickLaunchFiles, DocumentsAndFoldersOpenThroughTheHandlerProgramsStart) {
    pet::testing::ScopedEnv home("HOME", dir_.path().toStdString());
    const QString browser = QStringLiteral("https://example.org/search");
    const struct {
        const char* name;
        QuickLaunchEntry entry;
        QuickLaunchWay way;
        QString target;  // the URL or the command line
    } cases[] = {
        {"browser", {"默认浏览器", "", "default_browser"}, QuickLaunchWay::open_url, browser},
        {"document", app(path("notes.txt")), QuickLaunchWay::open_url,
         QUrl::fromLocalFile(path("notes.txt")).toString()},
        {"folder", app(path("folder")), QuickLaunchWay::open_url,
         QUrl::fromLocalFile(path("folder")).toString()},
        {"home folder", app("~/folder"), QuickLaunchWay::open_url,
         QUrl::fromLocalFile(path("folder")).toString()},
        {"program", app(path("tool.sh")), QuickLaunchWay::start_program, path("tool.sh")},
        {"desktop entry", app(path("editor.desktop")), QuickLaunchWay::start_program,
         "/usr/bin/editor --new"},
        {"desktop link", app(path("link.desktop")), QuickLaunchWay::refuse, {}},
        {"relative", app("folder"), QuickLaunchWay::refuse, {}},
        {"missing", app(path("gone.exe")), QuickLaunchWay::refuse, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QuickLaunchPlan plan = plan_quick_launch(c.entry, browser);
        EXPECT_EQ(plan.way, c.way);
        if (c.way == QuickLaunchWay::open_url) {
            EXPECT_EQ(plan.url.toString(), c.target);
        } else if (c.way == QuickLaunchWay::start_program) {
            EXPECT_EQ((QStringList{plan.program} + plan.arguments).join(' '), c.target);
        } else {
            EXPECT_FALSE(plan.refusal.isEmpty());
        }
    }

    // Through the opener: the document is handed over as a URL and no
    // process is started for it.
    RecordingOpener opener;
    ScopedExternalOpener scoped(opener);
    EXPECT_TRUE(launch_quick_app(app(path("notes.txt")), browser).launched);
    EXPECT_TRUE(launch_quick_app(app(path("tool.sh")), browser).launched);
    ASSERT_EQ(opener.urls.size(), 1u);
    EXPECT_EQ(opener.urls[0], QUrl::fromLocalFile(path("notes.txt")));
    ASSERT_EQ(opener.programs.size(), 1u);
    EXPECT_EQ(opener.programs[0], QStringList{path("tool.sh")});
}

TEST_F(QuickLaunchFiles, AFailedEntryIsLoggedAndThePetSaysWhichOne) {
    RecordingOpener opener;
    ScopedExternalOpener scoped(opener);
    pet::testing::CapturedLog log;
    FakeMenuHost host;
    std::vector<QString> said;
    host.show_bubble = [&](const QString& text, int) {
        said.push_back(text);
        return true;
    };
    host.config.values["quick_launch_apps"] = Json::array(
        {Json{{"name", "旧程序"}, {"path", path("gone").toStdString()}, {"kind", "application"}},
         Json{{"name", "笔记"},
              {"path", path("notes.txt").toStdString()},
              {"kind", "application"}}});
    QMenu menu;
    apply_modern_menu_style(&menu, Json::object());
    QMenu* submenu = add_quick_launch_menu(&menu, host);
    ASSERT_EQ(submenu->actions().size(), 2);
    for (QAction* entry : submenu->actions()) {
        EXPECT_TRUE(entry->property("closeOnTrigger").toBool());
        entry->trigger();
    }
    EXPECT_EQ(said, std::vector<QString>{QStringLiteral("快捷启动失败：旧程序")});
    EXPECT_EQ(log.matching("快捷启动失败: 旧程序", pet::log::Level::Warning).size(), 1u);
    EXPECT_EQ(opener.urls.size(), 1u);

    // A handler that refuses is a failure too.
    opener.accept = false;
    submenu->actions()[1]->trigger();
    EXPECT_EQ(said.back(), QStringLiteral("快捷启动失败：笔记"));
}

TEST(QuickLaunchMenu, AnEmptyListShowsAPlaceholderAndGreysTheEntry) {
    FakeMenuHost host;
    host.config.values["quick_launch_apps"] = Json::array();
    QMenu menu;
    apply_modern_menu_style(&menu, Json::object());
    menu_actions().populate(&menu, host,
                            Json::array({Json{{"type", "action"}, {"id", "quick_launch"}}}));
    ASSERT_EQ(menu.actions().size(), 1);
    QAction* entry = menu.actions()[0];
    EXPECT_EQ(entry->text(), QStringLiteral("快捷启动"));
    EXPECT_FALSE(entry->isEnabled());
    EXPECT_EQ(entry->toolTip(), QStringLiteral("尚未配置快捷启动应用"));
    ASSERT_NE(entry->menu(), nullptr);
    const auto inside = entry->menu()->actions();
    ASSERT_EQ(inside.size(), 1);
    EXPECT_EQ(inside[0]->text(), QStringLiteral("尚未配置快捷项"));
    EXPECT_FALSE(inside[0]->isEnabled());

    // Without the key the default list holds the browser entry.
    FakeMenuHost fresh;
    EXPECT_EQ(configured_quick_apps(fresh.config).size(), 1u);
}

TEST(QuickLaunchMenu, IconsAreLookedUpOncePerKindAndPath) {
    QMenu menu;
    apply_modern_menu_style(&menu, Json::object());
    const QuickLaunchEntry shell{"a", "/bin/sh", "application"};
    const QuickLaunchEntry same_path{"b", "/bin/sh", "application"};
    EXPECT_EQ(quick_app_icon(&menu, shell).cacheKey(), quick_app_icon(&menu, same_path).cacheKey());
    const QuickLaunchEntry browser{"web", "", "default_browser"};
    EXPECT_NE(quick_app_icon(&menu, browser).cacheKey(), quick_app_icon(&menu, shell).cacheKey());
    EXPECT_FALSE(quick_app_icon(&menu, browser).isNull());
}

TEST(QuickLaunchMenu, FittingTrimsTheTransparentPadding) {
    QPixmap padded(64, 64);
    padded.fill(Qt::transparent);
    {
        QPainter painter(&padded);
        painter.fillRect(QRect(16, 24, 32, 16), Qt::red);
    }
    QWidget widget;
    const QIcon fitted = fitted_application_icon(QIcon(padded), 18, &widget);
    const QImage image = fitted.pixmap(QSize(18, 18)).toImage();
    ASSERT_EQ(image.size(), QSize(18, 18));
    const auto box = opaque_pixel_box(image);
    ASSERT_TRUE(box.has_value());
    // Stretched over the square, aspect ratio not kept.
    EXPECT_LE(box->left(), 1);
    EXPECT_LE(box->top(), 1);
    EXPECT_GE(box->right(), 16);
    EXPECT_GE(box->bottom(), 16);

    QPixmap empty(16, 16);
    empty.fill(Qt::transparent);
    const QIcon clear(empty);
    EXPECT_EQ(fitted_application_icon(clear, 18, &widget).cacheKey(), clear.cacheKey());
}

}  // namespace
}  // namespace pet::menu
