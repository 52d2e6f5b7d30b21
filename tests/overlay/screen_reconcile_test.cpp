#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "pet/media/catalogue.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/screen_ratio.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/overlay/offscreen_screens.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"

namespace pet::overlay {
namespace {

using sprite::PetSprite;

const QRect BODY(100, 60, 200, 120);

TEST(ScreenRatio, PlacesTheBodyCentreAtTheRatioOfTheRectangle) {
    testing::SpriteSet sprites;
    PetSprite& sprite = sprites.add(QPointF(0, 0), testing::canvas_with({{BODY, Qt::red}}));
    const QRect screen(1920, 0, 1000, 800);
    const QPointF pos = pos_from_ratios(sprite, QPointF(0.5, 0.5), screen);
    sprite.set_pos(pos);
    EXPECT_EQ(QRectF(sprite.body_rect()).center(), QPointF(2420, 400));
    const auto ratio = body_ratio(sprite, screen);
    ASSERT_TRUE(ratio);
    EXPECT_DOUBLE_EQ(ratio->x(), 0.5);
    // A screen that grows: the same fraction of the new width, no clamp at
    // the old edge.
    EXPECT_TRUE(remap_sprite_ratio(sprite, screen, QRect(1920, 0, 1600, 800)));
    EXPECT_DOUBLE_EQ(body_centre(sprite).x(), 1920 + 800.0);
    // Empty rectangles give no ratio and leave the pet where it is.
    const QPointF before = sprite.pos();
    EXPECT_FALSE(remap_sprite_ratio(sprite, QRect(0, 0, 0, 800), screen));
    EXPECT_FALSE(remap_sprite_ratio(sprite, screen, QRect(0, 0, 100, 0)));
    EXPECT_EQ(sprite.pos(), before);
    EXPECT_FALSE(sprite_geometry(sprite, QRect(0, 0, 0, 0)));
    const auto geometry = sprite_geometry(sprite, QRect(1920, 0, 1600, 800));
    ASSERT_TRUE(geometry);
    EXPECT_DOUBLE_EQ(geometry->rx, 0.5);
    EXPECT_EQ(geometry->facing, motion::Facing::Left);
}

TEST(ScreenRatio, PhysicalDomainAndWindowAcrossMixedRatios) {
    // 1920 px at ratio 1, then 1920 physical px at ratio 2 (960 logical).
    const std::vector<PhysicalWindow> windows = {{QPoint(0, 0), QSize(1920, 1080), 1.0},
                                                 {QPoint(1920, 0), QSize(960, 540), 2.0}};
    const auto domain = drag_domain_local(windows, 0);
    ASSERT_TRUE(domain);
    // A union of logical rectangles would stop at 1920 + 960.
    EXPECT_EQ(*domain, QRectF(0, 0, 3840, 1080));
    const auto from_right = drag_domain_local(windows, 1);
    ASSERT_TRUE(from_right);
    EXPECT_EQ(*from_right, QRectF(-960, 0, 1920, 540));
    EXPECT_FALSE(drag_domain_local({{QPoint(0, 0), QSize(0, 0), 1.0}}, 0));

    EXPECT_EQ(window_at_physical(windows, 0, QPointF(2100, 500)), 1u);
    EXPECT_FALSE(window_at_physical(windows, 0, QPointF(1000, 500)));   // its own
    EXPECT_FALSE(window_at_physical(windows, 0, QPointF(2100, 1200)));  // below both
    EXPECT_EQ(map_between_windows(QPointF(2120, 100), windows[0], windows[1]), QPointF(100, 50));
    EXPECT_EQ(physical_origin(QPoint(1920, 40), QRect(1920, 0, 960, 540), 2.0), QPoint(1920, 80));
    // Zero counts as ratio 1.
    EXPECT_EQ(map_between_windows(QPointF(10, 10), {QPoint(5, 5), QSize(9, 9), 0.0}, windows[0]),
              QPointF(15, 15));
}

TEST(ScreenRatio, TopologyNeedsReconcileBySetOfHostedScreens) {
    struct Case {
        bool want_multi;
        bool applied_multi;
        std::vector<bool> hosted;
        bool needs;
    };
    const std::vector<Case> cases = {
        {false, false, {true, false}, false},     // one window spans both
        {true, false, {true, false}, true},       // the form flips
        {false, true, {true, true}, true},        // and back
        {true, true, {true, true}, false},        // aligned
        {true, true, {true, false, true}, true},  // the middle window failed
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(topology_needs_reconcile(c.want_multi, c.applied_multi, c.hosted), c.needs)
            << "case " << i;
    }
}

// --- the shell over the offscreen platform, screens changed at run time ------

std::unique_ptr<media::ClipLibrary> body_library(const std::string& id) {
    auto library = std::make_unique<testing::FakeClipLibrary>(id);
    library->add(
        "idle", {testing::canvas_with({{QRect(0, 0, media::CANVAS_W, media::CANVAS_H), Qt::red}})});
    return library;
}

OverlayShellOptions cross_screen_options(const testing::TempDataDir& dir, std::vector<int> active) {
    OverlayShellOptions options;
    options.config_dir = dir.config_home();
    options.active_slots = std::move(active);
    options.config = [](std::string_view key, const json::Json& fallback) {
        return key == "allow_cross_screen" ? json::Json(true) : fallback;
    };
    options.load_library = body_library;
    return options;
}

QJsonArray left_only(double dpr = 1.0) {
    return {testing::OffscreenScreens::screen("left", 0, 1920, 1080, dpr)};
}
QJsonArray left_and_right(double left_dpr = 1.0) {
    return {testing::OffscreenScreens::screen("left", 0, 1920, 1080, left_dpr),
            testing::OffscreenScreens::screen("right", 1920, 1920, 1080, 1.0)};
}

bool near(const std::optional<QPointF>& ratio, double rx, double ry) {
    return ratio && std::abs(ratio->x() - rx) < 1e-3 && std::abs(ratio->y() - ry) < 1e-3;
}

QScreen* screen_named(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name) {
            return screen;
        }
    }
    return nullptr;
}

PET_TEST_CHILD(hotplug_keeps_ratios) {
    pet::testing::ChildApplication<QApplication> app;
    testing::TempDataDir dir;
    testing::CapturedLog log;
    testing::OffscreenScreens platform;
    OverlayShell shell(cross_screen_options(dir, {0, 1}));
    shell.start();
    const auto sprites = shell.roster().all_sprites();
    CHILD_CHECK(sprites.size() == 2 && shell.topology().hosts().size() == 1);
    PetSprite* main = sprites[0];
    PetSprite* guest = sprites[1];
    const auto ratio = [&shell](PetSprite* sprite) {
        return body_ratio(*sprite, shell.topology().screen_rect_of(sprite));
    };
    main->set_pos(shell.topology().pos_from_ratios(0.5, 0.5, main));
    CHILD_CHECK(near(ratio(main), 0.5, 0.5));

    // A second screen: one window over both (ratio 1, crossing allowed).
    platform.apply(left_and_right());
    QScreen* left = screen_named("left");
    QScreen* right = screen_named("right");
    CHILD_CHECK(left && right && shell.topology().screens().size() == 2);
    CHILD_CHECK(log.count_containing("overlay: screen added (right)") == 1);
    CHILD_CHECK(shell.topology().hosts().size() == 1 && !shell.topology().multi_mode());
    CHILD_CHECK(shell.topology().main_host()->overlay().geometry() == QRect(0, 0, 3840, 1080));
    CHILD_CHECK(shell.topology().screen_of_sprite(main) == left && near(ratio(main), 0.5, 0.5));
    CHILD_CHECK(shell.topology().move_sprite_to_screen(guest, right));
    guest->set_pos(shell.topology().pos_from_ratios(0.25, 0.5, guest));
    CHILD_CHECK(shell.topology().screen_of_sprite(guest) == right && near(ratio(guest), 0.25, 0.5));
    CHILD_CHECK(shell.persistence().pending_screen_assignment(guest) == "right");
    // Listed once, however often it is announced.
    shell.topology().handle_screen_added(right);
    CHILD_CHECK(shell.topology().screens().size() == 2);

    // The left screen goes to ratio 2: one window per screen. The plugin
    // changes the ratio without a signal, so the test raises the one a
    // real platform sends.
    platform.apply(left_and_right(2.0));
    emit left->logicalDotsPerInchChanged(96);
    CHILD_CHECK(shell.topology().multi_mode() && shell.topology().hosts().size() == 2);
    CHILD_CHECK(shell.topology().host_of(main) == shell.topology().host_for_screen(left));
    CHILD_CHECK(shell.topology().host_of(guest) == shell.topology().host_for_screen(right));
    // The middle of the left screen, not the middle of its left half.
    CHILD_CHECK(near(ratio(main), 0.5, 0.5));
    CHILD_CHECK(near(ratio(guest), 0.25, 0.5));
    CHILD_CHECK(!shell.topology().topology_needs_reconcile() &&
                !shell.topology().geometry_save_refused());

    // The right screen goes: its pet lands at the same fraction of the left.
    platform.apply(left_only(2.0));
    CHILD_CHECK(log.count_containing("overlay: screen removed (right)") == 1);
    CHILD_CHECK(shell.topology().screens().size() == 1 && shell.topology().hosts().size() == 1);
    CHILD_CHECK(!shell.topology().multi_mode() &&
                shell.topology().host_of(guest) == shell.topology().main_host());
    CHILD_CHECK(near(ratio(main), 0.5, 0.5));
    CHILD_CHECK(near(ratio(guest), 0.25, 0.5));
    CHILD_CHECK(shell.topology().screen_of_sprite(guest) == left);
    // The primary screen changing moves nobody.
    const QPointF before = main->pos();
    shell.topology().handle_primary_screen_changed(left);
    CHILD_CHECK(main->pos() == before);
    CHILD_CHECK(log.count_containing("overlay: primary screen changed -> left") == 1);
    return 0;
}

PET_TEST_CHILD(failed_window_unaligned) {
    pet::testing::ChildApplication<QApplication> app;
    testing::TempDataDir dir;
    testing::CapturedLog log;
    testing::OffscreenScreens platform;
    platform.apply(left_and_right());
    bool refuse = true;
    OverlayShellOptions options = cross_screen_options(dir, {0});
    options.before_host_window = [&refuse](QScreen* screen) {
        if (refuse && screen->name() == "right") {
            throw std::runtime_error("no window");
        }
    };
    OverlayShell shell(std::move(options));
    const std::filesystem::path profile = slot_profile_path(dir.config_home(), 0);
    shell.start();
    QScreen* left = screen_named("left");
    PetSprite* main = shell.roster().all_sprites().front();
    main->set_pos(shell.topology().pos_from_ratios(
        0.5, 0.5, main, shell.topology().screen_rect_in_host(left, shell.topology().main_host())));

    platform.apply(left_and_right(2.0));
    emit left->logicalDotsPerInchChanged(96);
    CHILD_CHECK(log.count_containing("overlay: 为 right 建宿主窗失败：no window") == 1);
    const std::string unaligned =
        "overlay: 屏拓扑未能对齐（宿主 1 张 / 需要 每屏一张），下次屏信号再试";
    CHILD_CHECK(log.matching(unaligned, log::Level::Warning).size() == 1);
    // The one window it has is laid out as what it is: one window.
    CHILD_CHECK(shell.topology().hosts().size() == 1 && !shell.topology().multi_mode());
    CHILD_CHECK(shell.topology().host_of(main) == shell.topology().main_host());
    CHILD_CHECK(shell.topology().geometry_save_refused());
    const std::string before = testing::read_file(profile);
    shell.persistence().save_position();
    CHILD_CHECK(testing::read_file(profile) == before);
    CHILD_CHECK(
        log.count_containing("overlay: slot-0 主宠几何未落盘，重启后位置可能回退到上次保存") == 1);

    // The next screen signal repairs it, and saves go through again.
    refuse = false;
    emit left->availableGeometryChanged(left->availableGeometry());
    CHILD_CHECK(shell.topology().hosts().size() == 2 && shell.topology().multi_mode());
    CHILD_CHECK(!shell.topology().geometry_save_refused());
    CHILD_CHECK(near(body_ratio(*main, shell.topology().screen_rect_of(main)), 0.5, 0.5));
    shell.persistence().save_position();
    const json::Json saved = testing::get_json(profile);
    CHILD_CHECK(saved.is_object() && saved.value("screen_name", "") == "left");
    CHILD_CHECK(near(QPointF(saved.value("rx", -1.0), saved.value("ry", -1.0)), 0.5, 0.5));
    CHILD_CHECK(log.count_containing(unaligned) == 1);
    return 0;
}

// A window built inside a reconcile pass asks the gate while the
// transaction is open: the save is refused and the profile stays as it was;
// once the pass is done the same save goes through.
PET_TEST_CHILD(save_refused_inside_pass) {
    pet::testing::ChildApplication<QApplication> app;
    testing::TempDataDir dir;
    testing::OffscreenScreens platform;
    platform.apply(left_and_right());
    OverlayShell* built = nullptr;
    std::optional<GeometrySave> inside;
    bool open_inside = false;
    std::string profile_inside;
    const std::filesystem::path profile = slot_profile_path(dir.config_home(), 0);
    OverlayShellOptions options = cross_screen_options(dir, {0});
    options.before_host_window = [&](QScreen* screen) {
        if (built && screen->name() == "right") {
            const std::string before = testing::read_file(profile);
            open_inside =
                built->topology().transaction_open() && built->topology().geometry_save_refused();
            inside = built->persistence().save_child_geometry(built->roster().main_sprite());
            profile_inside = before == testing::read_file(profile) ? "same" : "changed";
        }
    };
    OverlayShell shell(std::move(options));
    built = &shell;
    shell.start();
    CHILD_CHECK(shell.topology().hosts().size() == 1 && !shell.topology().transaction_open());

    QScreen* left = screen_named("left");
    platform.apply(left_and_right(2.0));
    emit left->logicalDotsPerInchChanged(96);
    CHILD_CHECK(shell.topology().multi_mode() && shell.topology().hosts().size() == 2);
    CHILD_CHECK(open_inside && inside == GeometrySave::Refused && profile_inside == "same");
    CHILD_CHECK(!shell.topology().transaction_open());
    CHILD_CHECK(shell.persistence().save_child_geometry(shell.roster().main_sprite()) ==
                GeometrySave::Saved);
    return 0;
}

PET_TEST_CHILD(drag_during_pass_saved_after) {
    pet::testing::ChildApplication<QApplication> app;
    testing::TempDataDir dir;
    testing::OffscreenScreens platform;
    platform.apply(left_and_right());
    testing::CapturedLog log;
    OverlayShell shell(cross_screen_options(dir, {0}));
    shell.start();
    const std::filesystem::path profile = slot_profile_path(dir.config_home(), 0);
    QScreen* left = screen_named("left");
    ScreenHost& host = *shell.topology().main_host();
    PetSprite* pet = shell.roster().all_sprites().front();
    pet->bind_clip("idle");
    static_cast<testing::FakeClipLibrary*>(shell.roster().library_of(pet))
        ->clip("idle")
        ->show_frame(0);
    pet->set_drag_physics(false);
    pet->set_pos(shell.topology().pos_from_ratios(
        0.5, 0.5, pet, shell.topology().screen_rect_in_host(left, &host)));
    host.overlay().grab();  // the hit mask is the frame last painted
    const QPoint at = body_centre(*pet).toPoint();
    QTest::mousePress(&host.overlay(), Qt::LeftButton, {}, at);
    QTest::mouseMove(&host.overlay(), at + QPoint(10, 0));
    CHILD_CHECK(shell.drag().drag_relaxed_sprite() == pet);

    // The flip to per-screen windows ends the drag inside the pass, where
    // its save is refused; it is made once the windows are in place.
    platform.apply(left_and_right(2.0));
    emit left->logicalDotsPerInchChanged(96);
    CHILD_CHECK(shell.topology().multi_mode() && shell.topology().hosts().size() == 2);
    CHILD_CHECK(!pet->dragging() && host.overlay().grabbed_sprite() == nullptr);
    CHILD_CHECK(shell.drag().drag_relaxed_sprite() == nullptr);
    CHILD_CHECK(log.count_containing("overlay: slot-0 几何自存跳过：屏拓扑尚未对齐") >= 1);
    const json::Json saved = testing::get_json(profile);
    CHILD_CHECK(saved.is_object() && saved.value("screen_name", "") == "left");
    const auto ratio = body_ratio(*pet, shell.topology().screen_rect_of(pet));
    CHILD_CHECK(ratio && std::abs(ratio->x() - (960.0 + 10.0) / 1920.0) < 1e-3);
    CHILD_CHECK(
        near(QPointF(saved.value("rx", -1.0), saved.value("ry", -1.0)), ratio->x(), ratio->y()));
    CHILD_CHECK(shell.persistence().pending_screen_assignment(pet).isEmpty());
    const std::string after_pass = testing::read_file(profile);
    QTest::mouseRelease(&host.overlay(), Qt::LeftButton, {}, at);
    CHILD_CHECK(testing::read_file(profile) == after_pass);
    return 0;
}

// Slot 1 was last on "right", which is not plugged in at start; when it
// comes back the pet goes there, at its stored fractions. The right screen's
// ratio is the parent's: 1 keeps one window, 2 makes one per screen.
PET_TEST_CHILD(awaited_screen_returns) {
    pet::testing::ChildApplication<QApplication> app;
    testing::TempDataDir dir;
    testing::CapturedLog log;
    testing::OffscreenScreens platform;
    const double right_dpr = std::stod(args.at(0));
    CHILD_CHECK(write_profile_settings(dir.config_home(), 1,
                                       {{"screen_name", "right"}, {"rx", 0.25}, {"ry", 0.75}})
                    .ok());
    OverlayShell shell(cross_screen_options(dir, {0, 1}));
    shell.start();
    PetSprite* pet = shell.roster().sprite_for_slot(1);
    CHILD_CHECK(pet && shell.roster().awaiting_screen(pet) == "right");
    CHILD_CHECK(log.count_containing("overlay: slot-1 归属屏 right 暂不在线") == 1);

    platform.apply({testing::OffscreenScreens::screen("left", 0, 1920, 1080, 1.0),
                    testing::OffscreenScreens::screen("right", 1920, 1920, 1080, right_dpr)});
    QScreen* right = screen_named("right");
    CHILD_CHECK(right && shell.topology().hosts().size() == (right_dpr == 1.0 ? 1u : 2u));
    CHILD_CHECK(shell.roster().awaiting_screen(pet).isEmpty());
    CHILD_CHECK(shell.topology().screen_of_sprite(pet) == right);
    CHILD_CHECK(near(body_ratio(*pet, shell.topology().screen_rect_of(pet)), 0.25, 0.75));
    CHILD_CHECK(log.count_containing("overlay: slot-1 归属屏 right 已上线，按档案比例落位") == 1);
    const json::Json saved = testing::get_json(slot_profile_path(dir.config_home(), 1));
    CHILD_CHECK(saved.is_object() && saved.value("screen_name", "") == "right");
    CHILD_CHECK(near(QPointF(saved.value("rx", -1.0), saved.value("ry", -1.0)), 0.25, 0.75));
    return 0;
}

TEST(ScreenHotplug, APetWaitingForItsScreenTakesItsPlaceWhenItReturns) {
    testing::TempDataDir dir;
    const auto config = dir.write_file(
        "screens.json", R"({"screens":[{"name":"left","x":0,"y":0,"width":1920,"height":1080,)"
                        R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    for (const std::string dpr : {"1", "2"}) {
        SCOPED_TRACE("right screen at ratio " + dpr);
        auto child = testing::ChildProcess::start(
            "awaited_screen_returns", {dpr},
            {"QT_QPA_PLATFORM=offscreen:configfile=" + config.string()});
        EXPECT_EQ(child.wait_for(60.0), 0) << child.stderr_text();
    }
}

class ScreenHotplug : public ::testing::TestWithParam<const char*> {};

TEST_P(ScreenHotplug, RunsInItsOwnPlatform) {
    testing::TempDataDir dir;
    const auto config = dir.write_file(
        "screens.json", R"({"screens":[{"name":"left","x":0,"y":0,"width":1920,"height":1080,)"
                        R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    auto child = testing::ChildProcess::start(
        GetParam(), {}, {"QT_QPA_PLATFORM=offscreen:configfile=" + config.string()});
    EXPECT_EQ(child.wait_for(60.0), 0) << child.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Children, ScreenHotplug,
                         ::testing::Values("hotplug_keeps_ratios", "failed_window_unaligned",
                                           "drag_during_pass_saved_after",
                                           "save_refused_inside_pass"));

}  // namespace
}  // namespace pet::overlay
