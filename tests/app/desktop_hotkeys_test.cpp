// A global hotkey as a user meets it: the combination is bound in
// config.json, pressed on the keyboard of the virtual desktop while no pet
// window has the focus, and its action runs; a combination that another
// program already holds is refused with a reason in the log, and binding a
// free one instead in config.json takes effect without a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pet/base/data_dir.h"
#include "tests/app/program_process.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

// Last: Xlib's macros would break the toolkit's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

constexpr double START_BOUND_S = 200.0;
constexpr double REACT_BOUND_S = 60.0;

// Another program on the same display that holds Ctrl+Alt+O.
class OtherProgramGrab {
  public:
    explicit OtherProgramGrab(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
        if (x_ != nullptr) {
            XGrabKey(x_, XKeysymToKeycode(x_, XK_o), ControlMask | Mod1Mask, DefaultRootWindow(x_),
                     True, GrabModeAsync, GrabModeAsync);
            XSync(x_, False);
        }
    }
    ~OtherProgramGrab() {
        if (x_ != nullptr) {
            XCloseDisplay(x_);
        }
    }
    OtherProgramGrab(const OtherProgramGrab&) = delete;
    OtherProgramGrab& operator=(const OtherProgramGrab&) = delete;
    bool ok() const { return x_ != nullptr; }

  private:
    Display* x_;
};

TEST(DesktopHotkeys, APressedBindingRunsItsActionAndATakenOneIsReported) {
    pet::testing::TempDataDir data;
    const fs::path config = data_dir() / "config.json";
    pet::testing::put_json(config, {{"hotkey_open_chat", "Ctrl+Alt+O"}});
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    OtherProgramGrab other(desktop.display().name());
    ASSERT_TRUE(other.ok());

    PetProgram program(desktop, data);
    ASSERT_GT(program.pid(), 0);
    ASSERT_TRUE(program.wait_for_log(
        "全局快捷键：AI 对话（Ctrl+Alt+O）注册失败：这个组合键可能已被其他程序占用", START_BOUND_S))
        << program.log_text();
    ASSERT_TRUE(program.wait_for_log("进入事件循环", START_BOUND_S)) << program.log_text();

    // Rebound elsewhere while the pet runs.
    pet::testing::put_json(config, {{"hotkey_open_chat", "Ctrl+Alt+P"}});
    ASSERT_TRUE(program.wait_for_log("全局快捷键已生效：AI 对话=Ctrl+Alt+P", REACT_BOUND_S))
        << program.log_text();
    desktop.press_keys({XK_Control_L, XK_Alt_L, XK_p});
    EXPECT_TRUE(program.wait_for_log("全局快捷键触发：AI 对话", REACT_BOUND_S))
        << program.log_text();
    // The old combination was never ours; the pet let go of nothing it
    // did not hold, and another program's keys do not reach it.
    desktop.press_keys({XK_Control_L, XK_Alt_L, XK_o});
    EXPECT_EQ(program.terminate(30.0), 0);
    const std::string log = program.log_text();
    size_t fired = 0;
    for (size_t at = log.find("全局快捷键触发"); at != std::string::npos;
         at = log.find("全局快捷键触发", at + 1)) {
        ++fired;
    }
    EXPECT_EQ(fired, 1u) << log;
}

}  // namespace
}  // namespace pet::app
