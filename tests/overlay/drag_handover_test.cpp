#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pet/media/catalogue.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/screen_ratio.h"
#include "pet/profiles/runtime_markers.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"

namespace pet::overlay {
namespace {

using sprite::PetSprite;

bool near(const json::Json& value, double expected) {
    return value.is_number() && std::abs(value.get<double>() - expected) < 0.002;
}

// Two 1920 × 1080 screens side by side, "left" at ratio 1 and "right" at
// the ratio the parent chose (2: one window per screen; 1: one window over
// both). The main pet's profile says it stands on the left screen.
PET_TEST_CHILD(drag_across_screens) {
    pet::testing::ChildApplication<QApplication> app;
    const bool cross = args.at(0) == "on";
    const QList<QScreen*> screens = QGuiApplication::screens();
    CHILD_CHECK(screens.size() == 2 && screens[1]->name() == "right");
    const bool per_screen = cross && screens[1]->devicePixelRatio() == 2.0;
    testing::TempDataDir dir;
    const std::filesystem::path config_dir = dir.config_home();
    CHILD_CHECK(
        write_profile_settings(config_dir, 0, {{"screen_name", "left"}, {"rx", 0.5}, {"ry", 0.5}})
            .ok());
    double now = 100.0;
    OverlayShellOptions options;
    options.config_dir = config_dir;
    options.monotonic = [&now] { return now; };
    options.config = [cross](std::string_view key, const json::Json& fallback) {
        return key == "allow_cross_screen" ? json::Json(cross) : fallback;
    };
    options.load_library = [](const std::string& id) {
        auto library = std::make_unique<testing::FakeClipLibrary>(id);
        library->add(
            "idle",
            {testing::canvas_with({{QRect(0, 0, media::CANVAS_W, media::CANVAS_H), Qt::red}})});
        return library;
    };
    OverlayShell shell(std::move(options));
    shell.start();
    CHILD_CHECK(shell.topology().hosts().size() == (per_screen ? 2u : 1u));
    ScreenHost& left = *shell.topology().main_host();
    PetSprite* pet = shell.roster().all_sprites().front();
    auto* library = static_cast<testing::FakeClipLibrary*>(shell.roster().library_of(pet));
    pet->bind_clip("idle");
    library->clip("idle")->show_frame(0);
    pet->set_drag_physics(false);
    pet->set_pos(pet->pos() + QPointF(1700, 540) - body_centre(*pet));
    left.overlay().grab();  // the hit mask is the frame last painted
    const std::filesystem::path profile = slot_profile_path(config_dir, 0);
    const std::string stored = testing::read_file(profile);

    const QPoint press = body_centre(*pet).toPoint();
    const QPoint drop = cross ? QPoint(2200, 540) : QPoint(1600, 540);
    QTest::mousePress(&left.overlay(), Qt::LeftButton, {}, press);
    CHILD_CHECK(left.overlay().grabbed_sprite() == pet);
    QTest::mouseMove(&left.overlay(), press + QPoint(10, 0));
    QTest::mouseMove(&left.overlay(), drop);
    CHILD_CHECK(pet->dragging());
    if (!cross) {
        // Its own standable rectangles throughout; nothing is saved.
        CHILD_CHECK(shell.drag().drag_relaxed_sprite() == nullptr);
        QTest::mouseRelease(&left.overlay(), Qt::LeftButton, {}, drop);
        CHILD_CHECK(testing::read_file(profile) == stored);
        return 0;
    }
    // Nothing is written while the pointer holds the pet.
    CHILD_CHECK(shell.drag().drag_relaxed_sprite() == pet);
    CHILD_CHECK(std::abs(body_centre(*pet).x() - 2200) < 1.0);
    CHILD_CHECK(testing::read_file(profile) == stored);
    ScreenHost* right = &left;
    QPointF expected_pos;
    if (per_screen) {
        right = shell.topology().hosts()[1];
        // Still the left window's pet, past its edge, drawn by the right one.
        CHILD_CHECK(shell.topology().host_of(pet) == &left);
        CHILD_CHECK(!right->overlay().projection_rect(pet).isNull());
        // The top-left through physical pixels: 280 px into the right
        // screen are 140 of its logical pixels.
        expected_pos = QPointF((pet->pos().x() - 1920) / 2, pet->pos().y() / 2);
    }
    QTest::mouseRelease(&left.overlay(), Qt::LeftButton, {}, drop);
    CHILD_CHECK(shell.topology().host_of(pet) == right);
    CHILD_CHECK(shell.drag().drag_relaxed_sprite() == nullptr);
    CHILD_CHECK(shell.topology().screen_of_sprite(pet) == screens[1]);
    if (per_screen) {
        CHILD_CHECK(pet->home_screen() == screens[1]);
        CHILD_CHECK(right->overlay().projection_rect(pet).isNull());
        CHILD_CHECK(std::abs(pet->pos().x() - expected_pos.x()) < 1.0 &&
                    std::abs(pet->pos().y() - expected_pos.y()) < 1.0);
    }
    // The product's own save: the right screen's name and the fractions of
    // that screen's area, in the window that holds the pet, where the body
    // centre landed.
    const QRectF right_area = QRectF(screens[1]->availableGeometry())
                                  .translated(-QPointF(right->overlay().geometry().topLeft()));
    const QPointF centre = body_centre(*pet);
    const json::Json saved = testing::get_json(profile);
    CHILD_CHECK(saved.is_object());
    CHILD_CHECK(saved.value("screen_name", "") == "right");
    CHILD_CHECK(near(saved["rx"], (centre.x() - right_area.x()) / right_area.width()) &&
                near(saved["ry"], (centre.y() - right_area.y()) / right_area.height()));
    CHILD_CHECK(shell.persistence().pending_screen_assignment(pet).isEmpty());

    // The runtime marker follows the main pet in the window that holds it
    // now, in global logical coordinates.
    right->overlay().tick_advance(0.016);
    pet->set_pos(pet->pos() + QPointF(-40, 0));
    now += 2.0;
    right->overlay().tick_advance(0.016);
    const json::Json marker = testing::get_json(runtime_marker_path(config_dir, ""));
    CHILD_CHECK(marker.is_object());
    const QRect body = pet->body_rect().translated(right->overlay().geometry().topLeft());
    CHILD_CHECK(marker.value("x", -1) == body.x() && marker.value("y", -1) == body.y());
    return 0;
}

TEST(DragHandover, ADropOnTheOtherScreenIsSavedWithThatScreen) {
    testing::TempDataDir dir;
    for (const std::string right_dpr : {"2", "1"}) {
        const auto config = dir.write_file(
            "screens-" + right_dpr + ".json",
            R"({"screens":[)"
            R"({"name":"left","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},)"
            R"({"name":"right","x":1920,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":)" +
                right_dpr + "}]}");
        for (const std::string cross : {"on", "off"}) {
            SCOPED_TRACE("dpr " + right_dpr + ", cross " + cross);
            auto child = testing::ChildProcess::start(
                "drag_across_screens", {cross},
                {"QT_QPA_PLATFORM=offscreen:configfile=" + config.string()});
            EXPECT_EQ(child.wait_for(60.0), 0) << child.stderr_text();
        }
    }
}

}  // namespace
}  // namespace pet::overlay
