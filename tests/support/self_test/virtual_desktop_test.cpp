// The virtual desktop itself: a broken screenshot or a click that never
// arrives would make every end-to-end test pass or fail for nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/virtual_desktop.h"

namespace pet::testing {
namespace {

TEST(VirtualDesktop, ShowsItsWallpaperAndDeliversClicksToThePlainWindowUnderThePointer) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    EXPECT_FALSE(foreground_box(desktop.grab(), VirtualDesktop::wallpaper_colour()));

    const QRect rect(300, 200, 120, 80);
    auto below = desktop.map_plain_window(rect, QColor(0xc0, 0x30, 0x30));
    auto above = desktop.map_plain_window(rect.translated(60, 0), QColor(0x30, 0xc0, 0x30));
    ASSERT_TRUE(below && below->ok() && above && above->ok());
    // The compositor shows the two windows on its own time.
    const QRect both = rect.united(rect.translated(60, 0));
    std::optional<QRect> box;
    for (int i = 0; i < 300 && box != both; ++i) {
        box = foreground_box(desktop.grab(), VirtualDesktop::wallpaper_colour());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, both);

    // Where the two overlap, the one mapped later is on top and takes it.
    desktop.click(QPoint(rect.left() + 10, rect.center().y()));
    desktop.click(QPoint(rect.right() - 5, rect.center().y()));
    EXPECT_EQ(below->presses(), 1);
    EXPECT_EQ(above->presses(), 1);
    desktop.grab().save(QString::fromStdString(artifact_path("virtual_desktop.png").string()));
}

}  // namespace
}  // namespace pet::testing
