#include <gtest/gtest.h>
#include <QWindow>

#include "pet/platform/native_window_api.h"
#include "pet/platform/native_window_x11.h"
#include "tests/support/fake_native_window_api.h"

namespace pet::platform {
namespace {

constexpr Edges MONITOR{0, 0, 1920, 1080};

TEST(FullscreenGeometryHit, CaptionCountsOnlyWhenTopmost) {
    struct Case {
        Edges window;
        bool caption;
        bool topmost;
        bool hit;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, true, false, false},    // maximised, auto-hidden taskbar
        {{0, 0, 1920, 1080}, true, true, true},      // engine keeping its caption
        {{0, 0, 1920, 1080}, false, false, true},    // captionless fullscreen
        {{-8, -8, 1928, 1088}, false, false, true},  // overhanging borders
        {{1, 0, 1920, 1080}, false, true, false},    // one pixel short on each side
        {{0, 1, 1920, 1080}, false, true, false},   {{0, 0, 1919, 1080}, false, true, false},
        {{0, 0, 1920, 1079}, false, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fullscreen_geometry_hit(c.window.left, c.window.top, c.window.right,
                                          c.window.bottom, MONITOR, c.caption, c.topmost),
                  c.hit)
            << c.window.left << "," << c.window.top << "," << c.window.right << ","
            << c.window.bottom << " caption=" << c.caption << " topmost=" << c.topmost;
    }
    // A toolkit rectangle's edges are read through its accessors.
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_TRUE(fullscreen_geometry_hit(0, 0, 1919, 1079, edges_of(screen), false));
}

ForegroundFacts covering(std::string proc, std::string cls) {
    ForegroundFacts facts;
    facts.pid = 4242;
    facts.process_name = std::move(proc);
    facts.window_class = std::move(cls);
    facts.frame = MONITOR;
    facts.monitor = MONITOR;
    return facts;
}

TEST(FullscreenVerdict, SkipListsWinOverAnyGeometry) {
    const std::int64_t own = 100;
    struct Case {
        ForegroundFacts facts;
        const char* detail_prefix;
    };
    ForegroundFacts own_pid = covering("game.exe", "GameWnd");
    own_pid.pid = own;
    ForegroundFacts tool = covering("ime.exe", "Candidate");
    tool.tool_window = true;
    ForegroundFacts no_monitor = covering("game.exe", "GameWnd");
    no_monitor.monitor_known = false;
    const Case cases[] = {
        {own_pid, "前台是桌宠自身 game.exe"},
        {covering("KYV-Pet-Settings.exe", "Qt"), "前台是桌宠自身 KYV-Pet-Settings.exe"},
        {covering("PixPin.exe", "X"), "覆盖层工具进程 PixPin.exe"},
        {covering("SNIPASTE.EXE", "X"), "覆盖层工具进程 SNIPASTE.EXE"},
        {covering("explorer.exe", "Progman"), "shell 窗口 Progman"},
        {covering("explorer.exe", "WorkerW"), "shell 窗口 WorkerW"},
        {covering("explorer.exe", "Shell_TrayWnd"), "shell 窗口 Shell_TrayWnd"},
        {tool, "工具窗口 cls=Candidate proc=ime.exe"},
        {no_monitor, "GetMonitorInfoW 失败 cls=GameWnd"},
    };
    for (const auto& c : cases) {
        const FullscreenProbe probe = fullscreen_verdict(c.facts, own);
        EXPECT_FALSE(probe.hit) << c.detail_prefix;
        EXPECT_EQ(probe.detail, c.detail_prefix);
    }
    // Class names are compared exactly.
    EXPECT_TRUE(fullscreen_verdict(covering("explorer.exe", "progman"), own).hit);
}

TEST(FullscreenVerdict, GeometryFirstThenBusyState) {
    ForegroundFacts facts = covering("game.exe", "GameWnd");
    EXPECT_EQ(fullscreen_verdict(facts, 1).detail, "几何覆盖 cls=GameWnd proc=game.exe");

    facts.frame.right = 1919;
    struct Case {
        UserBusyState busy;
        bool hit;
    };
    for (const Case c : {Case{{true, 3}, true}, Case{{true, 4}, true}, Case{{false, 2}, false},
                         Case{{false, 5}, false}}) {
        facts.busy = c.busy;
        const FullscreenProbe probe = fullscreen_verdict(facts, 1);
        EXPECT_EQ(probe.hit, c.hit) << c.busy.raw;
        if (c.hit) {
            EXPECT_EQ(probe.detail, "SHQueryUserNotificationState=" + std::to_string(c.busy.raw) +
                                        " cls=GameWnd proc=game.exe");
        } else {
            EXPECT_EQ(probe.detail,
                      "未命中 cls=GameWnd proc=game.exe caption=false topmost=false "
                      "rect=(0,0,1919,1080) monitor=(0,0,1920,1080) busy=" +
                          std::to_string(c.busy.raw));
        }
    }
}

TEST(ClickThroughCache, WritesOnlyWhatChangedAndRechecksEveryHundredth) {
    testing::FakeNativeWindowApi api;
    QWindow window;
    ClickThroughCache cache;

    EXPECT_TRUE(apply_click_through(api, window, cache, true, false));
    EXPECT_FALSE(apply_click_through(api, window, cache, true, false));
    EXPECT_EQ(api.writes.size(), 1u);

    // A recreated native window has a fresh style: same decision, new id.
    api.forced_id = 77;
    EXPECT_TRUE(apply_click_through(api, window, cache, true, false));
    // Whoever changes the style from outside flips the user's switch first.
    EXPECT_TRUE(apply_click_through(api, window, cache, true, true));
    EXPECT_TRUE(apply_click_through(api, window, cache, false, true));
    EXPECT_EQ(api.writes.size(), 4u);

    // Unchanged: 98 skipped refreshes, the 100th since the write rewrites.
    for (int i = 1; i < ClickThroughCache::RECHECK_EVERY_N_REFRESHES; ++i) {
        EXPECT_FALSE(apply_click_through(api, window, cache, false, true)) << i;
    }
    EXPECT_EQ(api.writes.size(), 4u);
    EXPECT_TRUE(apply_click_through(api, window, cache, false, true));
    EXPECT_EQ(api.writes.size(), 5u);

    cache.forget();
    EXPECT_TRUE(apply_click_through(api, window, cache, false, true));
}

TEST(X11NativeWindowApi, ClickThroughWritesOnlyAChange) {
    X11NativeWindowApi api;
    QWindow window;
    window.create();
    EXPECT_NE(api.native_id(window), 0u);
    EXPECT_FALSE(api.set_click_through(window, false));
    EXPECT_TRUE(api.set_click_through(window, true));
    EXPECT_TRUE(api.click_through(window));
    EXPECT_FALSE(api.set_click_through(window, true));
    EXPECT_TRUE(api.set_no_activate(window));
    EXPECT_FALSE(api.set_no_activate(window));
    // No X11 display under the offscreen platform, no mark anywhere on X11.
    EXPECT_FALSE(api.set_topmost(window, true));
    EXPECT_FALSE(api.set_non_rude(window));
    EXPECT_FALSE(api.foreground_fullscreen().hit);
    EXPECT_EQ(api.cursor_state(), CursorState::Unknown);
    EXPECT_FALSE(api.pointer_buttons().has_value());
    EXPECT_EQ(api.user_busy_state().raw, -1);
    QWindow never_created;
    EXPECT_EQ(api.native_id(never_created), 0u);
    EXPECT_EQ(never_created.handle(), nullptr);
}

}  // namespace
}  // namespace pet::platform
