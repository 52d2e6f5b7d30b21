// Translucent menus on a real X server: without a compositing manager an
// X11 window with an alpha channel shows black where it is transparent, so
// there the panel must be drawn opaque.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <QtCore/QElapsedTimer>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <X11/Xlib.h>

#include "pet/menu/menu_entries.h"
#include "pet/menu/modern_menu_style.h"
#include "pet/platform/compositor_presence.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/xvfb_display.h"

namespace pet::menu {
namespace {

bool wait_for(const std::function<bool()>& done, int bound_ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > bound_ms) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Shows a dark menu and reports through the exit code whether its panel was
// translucent (2) or opaque (0); 1 on a failed check.
PET_TEST_CHILD(styled_menu_on_x11) {
    testing::ChildApplication<QApplication> app("menu-x11");
    QMenu menu;
    apply_modern_menu_style(&menu, Json{{"theme", "dark"}});
    add_action(&menu, QStringLiteral("设置"), QStringLiteral("settings"));
    add_action(&menu, QStringLiteral("退出"), QStringLiteral("exit"));
    menu.popup(QPoint(200, 200));
    CHILD_CHECK(wait_for([&] { return menu.windowHandle() && menu.windowHandle()->isExposed(); }));
    // A few more turns for the first frame to reach the server.
    QElapsedTimer settle;
    settle.start();
    wait_for([&] { return settle.elapsed() > 500; });
    const bool translucent = menu.testAttribute(Qt::WA_TranslucentBackground);
    if (!translucent) {
        const QRect area(menu.mapToGlobal(QPoint(0, 0)), menu.size());
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                .toImage();
        CHILD_CHECK(shot.size() == area.size());
        // Corners and panel alike: nothing of the menu is black.
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() < 16 && c.green() < 16 && c.blue() < 16) {
                    std::fprintf(stderr, "black pixel at %d,%d\n", x, y);
                    return 1;
                }
            }
        }
    }
    return translucent ? 2 : 0;
}

TEST(MenuTranslucencyX11, WithoutACompositorThePanelIsOpaqueAndNeverBlack) {
    testing::XvfbDisplay x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    auto child = testing::ChildProcess::start("styled_menu_on_x11", {}, x11_child_env(x));
    EXPECT_EQ(child.wait_for(200.0), 0) << child.stderr_text();
}

TEST(MenuTranslucencyX11, WithACompositorThePanelIsTranslucent) {
    testing::XvfbDisplay x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    ASSERT_TRUE(x.start_compositor()) << "xcompmgr did not take the selection";
    auto child = testing::ChildProcess::start("styled_menu_on_x11", {}, x11_child_env(x));
    EXPECT_EQ(child.wait_for(200.0), 2) << child.stderr_text();
}

}  // namespace
}  // namespace pet::menu
