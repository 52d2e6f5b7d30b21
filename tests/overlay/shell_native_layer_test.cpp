// What the shell gives every composite window it shows, on the offscreen
// platform with a recording native layer: the per-pixel click-through that
// a press holds opaque, the compositor check before a show, the visibility
// report the full-screen and cursor watcher follows, and that watcher's end
// at quit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QTest>

#include <algorithm>

#include "pet/overlay/fullscreen_cursor_watcher.h"
#include "pet/overlay/input_passthrough.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/overlay_visibility_gate.h"
#include "tests/overlay/offscreen_screens.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_native_window_api.h"
#include "tests/support/temp_data_dir.h"

namespace pet::overlay {
namespace {

std::unique_ptr<media::ClipLibrary> body_library(const std::string& id) {
    auto library = std::make_unique<testing::FakeClipLibrary>(id);
    library->add("idle", {testing::fake_body_image()});
    return library;
}

struct NativeLayerFixture : testing::DataDirTest {
    testing::FakeNativeWindowApi api;
    platform::CompositorPresence presence = platform::CompositorPresence::Present;
    std::vector<QString> notices;

    OverlayShellOptions options() {
        OverlayShellOptions out;
        out.config_dir = data_.config_home();
        out.active_slots = {0};
        out.load_library = body_library;
        out.native_windows = &api;
        out.compositor_check = [this] {
            return platform::CompositorCheck{presence, "_NET_WM_CM_S0"};
        };
        // No bubble surface, as in the program today.
        out.show_bubble = [this](const QString& text, int) {
            notices.push_back(text);
            return false;
        };
        return out;
    }
    bool wrote(const std::string& what) const {
        return std::find(api.writes.begin(), api.writes.end(), what) != api.writes.end();
    }
};

// The main pet with its frame painted: the hit mask is the frame last drawn.
sprite::PetSprite& painted_pet(OverlayShell& shell) {
    sprite::PetSprite* sprite = shell.roster().main_sprite();
    sprite->bind_clip("idle");
    dynamic_cast<testing::FakeClipLibrary*>(shell.roster().library_of(sprite))
        ->clip("idle")
        ->show_frame(0);
    shell.topology().main_host()->overlay().grab();
    return *sprite;
}

TEST_F(NativeLayerFixture, AShownWindowLetsClicksThroughAirAndAPressHoldsItOpaque) {
    OverlayShell shell(options());
    ShellOverlayWindow& window = shell.topology().main_host()->overlay();
    EXPECT_EQ(window.input_controller(), nullptr);  // built at the first show
    shell.start();
    ASSERT_TRUE(window.isVisible());
    auto* controller = dynamic_cast<InputPassthroughController*>(window.input_controller());
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->polling());
    EXPECT_TRUE(wrote("non_rude") && wrote("no_activate"));

    sprite::PetSprite& pet = painted_pet(shell);
    const QPoint on_pet = pet.rect().center();
    ASSERT_EQ(window.sprite_at(on_pet), &pet);
    const QPoint air = window.mapToGlobal(QPoint(5, 5));
    EXPECT_TRUE(controller->should_click_through(air));
    EXPECT_FALSE(controller->should_click_through(window.mapToGlobal(on_pet)));

    // A drag-capable press keeps the window taking input wherever the
    // pointer goes, until the release.
    QTest::mousePress(&window, Qt::LeftButton, {}, on_pet);
    ASSERT_TRUE(window.press_anchor().has_value());
    EXPECT_FALSE(controller->should_click_through(air));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, on_pet);
    EXPECT_FALSE(window.press_anchor().has_value());
    EXPECT_TRUE(controller->should_click_through(air));

    window.hide();
    EXPECT_FALSE(controller->polling());
    window.show();
    EXPECT_EQ(window.input_controller(), controller);
    EXPECT_TRUE(controller->polling());
}

TEST_F(NativeLayerFixture, WithoutACompositorNoWindowIsShownAndTheNoticeSaysWhy) {
    presence = platform::CompositorPresence::Missing;
    testing::CapturedLog log;
    OverlayShell shell(options());
    shell.start();
    ShellOverlayWindow& window = shell.topology().main_host()->overlay();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.input_controller(), nullptr);
    EXPECT_EQ(notices, std::vector<QString>{QString::fromUtf8(COMPOSITOR_MISSING_NOTICE)});
    EXPECT_EQ(
        log.matching("未检测到合成管理器（_NET_WM_CM_S0 无所有者）", log::Level::Warning).size(),
        1u);
    // With no bubble to carry it, the notice stays readable in the log.
    EXPECT_EQ(log.count_containing(COMPOSITOR_MISSING_NOTICE), 1);

    // Every later show (the visibility switch, a new screen) is refused
    // too, without telling the user again.
    window.show();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_FALSE(OverlayVisibilityGate::instance().any_visible());
}

TEST_F(NativeLayerFixture, TheWatcherFollowsTheWindowsUntilTheShellStops) {
    enum class End { Quit, Stop };
    for (End end : {End::Quit, End::Stop}) {
        SCOPED_TRACE(end == End::Quit ? "quit" : "stop");
        OverlayShell shell(options());
        FullscreenCursorWatcher* watcher = shell.watcher();
        ASSERT_NE(watcher, nullptr);
        watcher->set_fullscreen_enabled(true);
        watcher->set_cursor_enabled(true);
        EXPECT_FALSE(watcher->cursor_polling());  // no window visible yet

        shell.start();
        ShellOverlayWindow& window = shell.topology().main_host()->overlay();
        EXPECT_TRUE(OverlayVisibilityGate::instance().any_visible());
        EXPECT_TRUE(watcher->cursor_polling());
        window.hide();
        EXPECT_FALSE(watcher->cursor_polling());
        // The only way back after a full-screen hide keeps polling.
        EXPECT_TRUE(watcher->fullscreen_polling());
        window.show();
        EXPECT_TRUE(watcher->cursor_polling());

        if (end == End::Quit) {
            shell.on_about_to_quit();
        } else {
            shell.stop();
        }
        EXPECT_FALSE(watcher->cursor_polling());
        EXPECT_FALSE(watcher->fullscreen_polling());
        // Unsubscribed: windows that come and go start nothing again.
        window.hide();
        window.show();
        EXPECT_FALSE(watcher->cursor_polling());
        window.hide();
    }
}

// A screen plugged in at run time gets a window of its own (per-screen
// windows under mixed ratios), and that window the same native layer.
PET_TEST_CHILD(hotplugged_window_gets_the_native_layer) {
    pet::testing::ChildApplication<QApplication> app;
    testing::TempDataDir dir;
    testing::FakeNativeWindowApi api;
    OverlayShellOptions options;
    options.config_dir = dir.config_home();
    options.active_slots = {0};
    options.config = [](std::string_view key, const json::Json& fallback) {
        return key == "allow_cross_screen" ? json::Json(true) : fallback;
    };
    options.load_library = body_library;
    options.native_windows = &api;
    options.compositor_check = [] {
        return platform::CompositorCheck{platform::CompositorPresence::Present, "_NET_WM_CM_S0"};
    };
    OverlayShell shell(std::move(options));
    shell.start();
    testing::OffscreenScreens platform;
    platform.apply(QJsonArray{testing::OffscreenScreens::screen("left", 0, 1920, 1080, 1.0),
                              testing::OffscreenScreens::screen("right", 1920, 1920, 1080, 2.0)});
    CHILD_CHECK(shell.topology().multi_mode() && shell.topology().hosts().size() == 2);
    for (ScreenHost* host : shell.topology().hosts()) {
        CHILD_CHECK(host->overlay().isVisible());
        CHILD_CHECK(dynamic_cast<InputPassthroughController*>(host->overlay().input_controller()));
    }
    return 0;
}

TEST(ShellNativeLayer, AHotpluggedScreensWindowGetsTheLayer) {
    testing::TempDataDir dir;
    const auto config = dir.write_file(
        "screens.json", R"({"screens":[{"name":"left","x":0,"y":0,"width":1920,"height":1080,)"
                        R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    auto child =
        testing::ChildProcess::start("hotplugged_window_gets_the_native_layer", {},
                                     {"QT_QPA_PLATFORM=offscreen:configfile=" + config.string()});
    EXPECT_EQ(child.wait_for(60.0), 0) << child.stderr_text();
}

}  // namespace
}  // namespace pet::overlay
