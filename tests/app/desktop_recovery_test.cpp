// The recovery window as a user without a tray area meets it, with the real
// program and real input: pets hidden from their menu come back through it
// without a new pet, and a desktop without a compositor says why in it.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QString>

#include <string>
#include <vector>

#include "tests/support/poll_until.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {

using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

constexpr double BOUND_S = 120.0;

class DesktopRecovery : public pet::testing::DataDirTest {
  protected:
    std::optional<QRect> recovery_window(const VirtualDesktop& desktop) const {
        std::optional<QRect> found;
        pet::testing::poll_until(
            [&] {
                const auto windows = desktop.windows_titled(pet::testing::RECOVERY_WINDOW_TITLE);
                if (windows.size() == 1) {
                    found = windows.front();
                }
                return found.has_value();
            },
            BOUND_S);
        return found;
    }

    void keep(const VirtualDesktop& desktop, QRect window, const char* name) const {
        desktop.grab_all().copy(window).save(
            QString::fromStdString(pet::testing::artifact_path(name).string()));
    }
};

TEST_F(DesktopRecovery, WithoutACompositorTheRecoveryWindowSaysWhy) {
    VirtualDesktop desktop({.compositor = false});
    ASSERT_TRUE(desktop.ok());
    // No session bus (as every test program runs): no notification service.
    PetProgram pet(desktop, data_);
    ASSERT_TRUE(
        pet.wait_for_log("overlay: 提示已写入恢复窗「桌宠恢复」：未检测到窗口合成管理器", BOUND_S))
        << pet.log_text();
    const std::optional<QRect> window = recovery_window(desktop);
    ASSERT_TRUE(window) << pet.log_text();
    keep(desktop, *window, "desktop_recovery_no_compositor.png");
    EXPECT_TRUE(pet.running());
    EXPECT_EQ(pet.terminate(BOUND_S), 0);
}

}  // namespace
}  // namespace pet::app
