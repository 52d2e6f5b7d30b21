#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPixmap>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pet/media/catalogue.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/screen_layout.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_data_dir.h"

namespace pet::overlay {
namespace {

const QRect LEFT(0, 0, 1920, 1040);
const QRect RIGHT(1920, 0, 1280, 984);

TEST(ScreenLayout, WindowModeFollowsCrossScreenAndTheRatios) {
    struct Case {
        std::vector<ScreenFacts> screens;
        bool cross;
        bool macos;
        bool multi;
    };
    const std::vector<Case> cases = {
        {{{LEFT, 2.0}}, true, false, false},                 // one screen, any ratio
        {{{LEFT, 1.0}, {RIGHT, 2.0}}, false, false, false},  // mixed, cross-screen off
        {{{LEFT, 1.0}, {RIGHT, 2.0}}, true, false, true},    // mixed, on
        {{{LEFT, 1.25}, {RIGHT, 1.25}}, true, false, true},  // scaled, not mixed
        {{{LEFT, 1.0}, {RIGHT, 1.0}}, true, false, false},   // plain screens
        {{{LEFT, 1.0}, {RIGHT, 1.0}}, true, true, true},     // plain, macOS
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(wants_multi_window(cases[i].cross, cases[i].screens, cases[i].macos),
                  cases[i].multi);
    }
    EXPECT_TRUE(mixed_dpr({{LEFT, 1.0}, {RIGHT, 2.0}}));
    EXPECT_FALSE(mixed_dpr({{LEFT, 1.0}, {RIGHT, 0.0}}));  // an unusable ratio counts as 1
    EXPECT_EQ(mixed_dpr_notice({2.0, 1.0}, false).toStdString(),
              "多屏缩放不一致（DPR [1.0, 2.0]）：没开「允许桌宠跨屏」，只开一张窗并退化为启动屏");
    EXPECT_EQ(mixed_dpr_notice(distinct_dprs({{LEFT, 1.25}, {RIGHT, 1.0}}), true).toStdString(),
              "多屏缩放不一致（DPR [1.0, 1.25]）：每块屏一张合成窗，跨屏照常直接拖过去");
}

TEST(ScreenLayout, SingleWindowRectangleAndStandablePlaces) {
    const std::vector<ScreenFacts> plain = {{LEFT, 1.0}, {RIGHT, 1.0}};
    const std::vector<ScreenFacts> mixed = {{LEFT, 1.0}, {RIGHT, 2.0}};
    const QRect both(0, 0, 3200, 1040);
    EXPECT_EQ(desktop_bounds(plain, 0, false), both);
    // Scaled screens without per-screen windows: the window shrinks home.
    EXPECT_EQ(desktop_bounds(mixed, 1, false), RIGHT);
    EXPECT_EQ(desktop_bounds(mixed, 1, true), both);

    // Screens of different heights: two rectangles, the empty corner below
    // the right one is no place to stand.
    const auto standable = activity_rects(plain, 0, true, false, QPoint(0, 0));
    ASSERT_EQ(standable.size(), 2u);
    EXPECT_EQ(standable[1].second, RIGHT);
    EXPECT_EQ(activity_rects(plain, 0, false, false, QPoint(0, 0)).size(), 1u);
    EXPECT_EQ(activity_rects(mixed, 0, true, false, QPoint(0, 0)).size(), 1u);
    EXPECT_EQ(activity_rects(mixed, 1, true, true, QPoint())[0].second,
              QRect(0, 0, RIGHT.width(), RIGHT.height()));

    // Off every screen: the nearest centre, the earlier one on a tie.
    const std::vector<ScreenFacts> apart = {{QRect(0, 0, 100, 100), 1.0},
                                            {QRect(300, 0, 100, 100), 1.0}};
    EXPECT_EQ(screen_at_global(apart, QPointF(399.9, 50)), 1u);
    EXPECT_EQ(screen_at_global(apart, QPointF(200, 50)), 0u);
    EXPECT_EQ(screen_at_global(apart, QPointF(260, 50)), 1u);
    EXPECT_FALSE(screen_at_global({}, QPointF()).has_value());
    EXPECT_EQ(default_corner_pos(QRect(0, 0, 1920, 1040), QSize(460, 259)), QPoint(1435, 780));
}

std::unique_ptr<media::ClipLibrary> fake_library(const std::string& id) {
    auto library = std::make_unique<testing::FakeClipLibrary>(id);
    library->add("idle", {QImage(media::CANVAS_W, media::CANVAS_H, QImage::Format_ARGB32)});
    return library;
}

struct ShellFixture : testing::DataDirTest {
    std::vector<std::string> loaded;
    std::map<int, std::string> characters;

    OverlayShellOptions options(std::vector<int> active) {
        OverlayShellOptions out;
        out.config_dir = data_.config_home();
        out.active_slots = std::move(active);
        out.character_of = [this](int slot) { return characters[slot]; };
        out.load_library = [this](const std::string& id) {
            loaded.push_back(id);
            if (id == "deleted") {
                throw media::MissingAssetsError("角色素材目录不存在: deleted");
            }
            return fake_library(id);
        };
        return out;
    }
};

TEST_F(ShellFixture, MissingCharacterFallsBackAndOnlyThatPetsProfileNamesIt) {
    characters = {{0, ""}, {1, "deleted"}};
    testing::CapturedLog log;
    OverlayShell shell(options({0, 1}));
    ASSERT_EQ(shell.roster().all_sprites().size(), 2u);
    const std::string builtin(media::DEFAULT_CHARACTER);
    EXPECT_EQ(loaded, (std::vector<std::string>{builtin, "deleted", builtin}));
    EXPECT_FALSE(shell.roster().fell_back(0));
    EXPECT_TRUE(shell.roster().fell_back(1));
    EXPECT_EQ(shell.roster().library_of(shell.roster().all_sprites()[1])->character_id(), builtin);
    EXPECT_EQ(read_slot_profile(data_.config_home(), 1).data.value("character", ""), builtin);
    EXPECT_FALSE(read_slot_profile(data_.config_home(), 0).data.contains("character"));
    EXPECT_EQ(log.count_containing("角色 deleted 素材缺失，回退默认角色 vurodadu"), 1);
    EXPECT_EQ(shell.topology().host_for_sprite(shell.roster().all_sprites()[1]),
              shell.topology().main_host());
}

TEST_F(ShellFixture, FailedWriteBackAppliesNoFallback) {
    characters = {{0, "deleted"}};
    OverlayShellOptions opts = options({0});
    opts.character_writer = [](int) { return [](const std::string&) { return false; }; };
    EXPECT_THROW(
        {
            try {
                OverlayShell shell(std::move(opts));
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "默认角色回写失败，未应用角色回退");
                throw;
            }
        },
        std::runtime_error);
    // The built-in character missing too is no fallback case either.
    EXPECT_THROW(create_library_for("",
                                    [](const std::string&) -> std::unique_ptr<media::ClipLibrary> {
                                        throw media::MissingAssetsError("gone");
                                    },
                                    {}),
                 media::MissingAssetsError);
}

TEST_F(ShellFixture, NoPetsAnnouncesWhy) {
    testing::CapturedLog log;
    OverlayShell empty(options({}));
    EXPECT_EQ(empty.roster().no_pets_reason().toStdString(),
              "活跃宠物清单为空（overlay-active-pets.json 里没有有效身份）");
    characters = {{3, "deleted"}};
    OverlayShellOptions opts = options({3});
    opts.character_writer = [](int) { return [](const std::string&) { return false; }; };
    OverlayShell failed(std::move(opts));
    EXPECT_TRUE(failed.roster().all_sprites().empty());
    EXPECT_EQ(failed.roster().no_pets_reason().toStdString(),
              "活跃清单 [3] 里的宠物都没能建起来（原因见日志）");
    EXPECT_EQ(log.count_containing("overlay: 启动后没有任何宠物（活跃集合=[3]"), 1);
}

TEST_F(ShellFixture, StartShowsEveryWindowOnce) {
    OverlayShell shell(options({0}));
    ASSERT_EQ(shell.topology().hosts().size(), 1u);
    EXPECT_FALSE(shell.topology().main_host()->overlay().isVisible());
    shell.start();
    shell.start();
    EXPECT_TRUE(shell.started());
    EXPECT_TRUE(shell.topology().main_host()->overlay().isVisible());
    EXPECT_EQ(shell.topology().main_host()->sprites().size(), 1u);
    EXPECT_TRUE(shell.topology().main_host()->describe().endsWith(" activity=1 sprites=1>"));
}

TEST(PetIcon, CropsToTheOpaquePartBeforeScaling) {
    QPixmap frame(640, 360);
    frame.fill(Qt::transparent);
    {
        QPainter painter(&frame);
        painter.fillRect(QRect(300, 100, 40, 80), Qt::red);
    }
    const QPixmap icon = crop_icon_pixmap(frame, 64);
    EXPECT_EQ(icon.size(), QSize(32, 64));
    EXPECT_EQ(icon.toImage().pixelColor(16, 32), QColor(Qt::red));
}

// --- two screens at ratios 1 and 2, in a child with its own platform ---------

PET_TEST_CHILD(mixed_ratio_shell) {
    pet::testing::ChildApplication<QApplication> app;
    const QList<QScreen*> screens = QGuiApplication::screens();
    CHILD_CHECK(screens.size() == 2 && screens[1]->devicePixelRatio() == 2.0);
    testing::TempDataDir dir;
    testing::CapturedLog log;
    const bool cross = args.at(0) == "on";
    OverlayShellOptions options;
    options.config_dir = dir.config_home();
    options.config = [cross](std::string_view key, const json::Json& fallback) {
        return key == "allow_cross_screen" ? json::Json(cross) : fallback;
    };
    options.load_library = fake_library;
    OverlayShell shell(std::move(options));
    const std::string notice =
        cross ? "多屏缩放不一致（DPR [1.0, 2.0]）：每块屏一张合成窗，跨屏照常直接拖过去"
              : "多屏缩放不一致（DPR [1.0, 2.0]）：没开「允许桌宠跨屏」，只开一张窗并退化为启动屏";
    const auto level = cross ? log::Level::Info : log::Level::Warning;
    CHILD_CHECK(log.count_containing(notice) == 1 && log.matching(notice, level).size() == 1);
    const auto hosts = shell.topology().hosts();
    CHILD_CHECK(hosts.size() == (cross ? 2u : 1u) && hosts[0]->screen() == screens[0]);
    // Cross-screen off under mixed ratios: the home screen's area only.
    const QRect home = screens[0]->availableGeometry();
    CHILD_CHECK(hosts[0]->overlay().geometry() == home &&
                hosts[0]->bounds() == QRect(QPoint(0, 0), home.size()) &&
                hosts[0]->activity().size() == 1);
    CHILD_CHECK(!cross || (hosts[1]->screen() == screens[1] &&
                           shell.topology().host_for_screen(screens[1]) == hosts[1]));
    return 0;
}

TEST(OverlayShellScreens, MixedRatiosGiveOneWindowOrOnePerScreen) {
    testing::TempDataDir dir;
    const auto config = dir.write_file(
        "screens.json",
        R"({"screens":[)"
        R"({"name":"left","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},)"
        R"({"name":"right","x":1920,"y":0,"width":1280,"height":800,"logicalDpi":96,"logicalBaseDpi":96,"dpr":2}]})");
    for (const std::string cross : {"off", "on"}) {
        SCOPED_TRACE(cross);
        auto child = testing::ChildProcess::start(
            "mixed_ratio_shell", {cross},
            {"QT_QPA_PLATFORM=offscreen:configfile=" + config.string()});
        EXPECT_EQ(child.wait_for(60.0), 0) << child.stderr_text();
    }
}

}  // namespace
}  // namespace pet::overlay
