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
#include "tests/motion/fake_clip_library.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_data_dir.h"

namespace pet::overlay {
namespace {

using motion::PetSprite;

struct Saved {
    int slot;
    QString screen;
};

// Left: 1920 px at ratio 1; right: 1920 physical px at ratio 2.
PET_TEST_CHILD(drag_across_windows) {
    int argc = 1;
    char name[] = "child";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const QList<QScreen*> screens = QGuiApplication::screens();
    CHILD_CHECK(screens.size() == 2 && screens[1]->devicePixelRatio() == 2.0);
    const bool cross = args.at(0) == "on";
    testing::TempDataDir dir;
    std::vector<Saved> saved;
    OverlayShell* shell_ref = nullptr;
    OverlayShellOptions options;
    options.config_dir = dir.config_home();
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
    options.save_geometry = [&saved, &shell_ref](int slot, PetSprite& sprite) {
        saved.push_back({slot, shell_ref->pending_screen_assignment(&sprite)});
        return true;
    };
    OverlayShell shell(std::move(options));
    shell_ref = &shell;
    shell.start();
    CHILD_CHECK(shell.hosts().size() == (cross ? 2u : 1u));
    ScreenHost& left = *shell.main_host();
    PetSprite* pet = shell.all_sprites().front();
    auto* library = static_cast<testing::FakeClipLibrary*>(shell.library_of(pet));
    pet->bind_clip("idle");
    library->clip("idle")->show_frame(0);
    pet->set_drag_physics(false);
    pet->set_pos(pet->pos() + QPointF(1700, 540) - body_centre(*pet));
    left.overlay().grab();  // the hit mask is the frame last painted

    const QPoint press = body_centre(*pet).toPoint();
    const QPoint drop = cross ? QPoint(2200, 540) : QPoint(1600, 540);
    QTest::mousePress(&left.overlay(), Qt::LeftButton, {}, press);
    CHILD_CHECK(left.overlay().grabbed_sprite() == pet);
    QTest::mouseMove(&left.overlay(), press + QPoint(10, 0));
    QTest::mouseMove(&left.overlay(), drop);
    CHILD_CHECK(pet->dragging());
    if (!cross) {
        // Its own standable rectangles throughout; nothing is saved.
        CHILD_CHECK(shell.drag_relaxed_sprite() == nullptr);
        QTest::mouseRelease(&left.overlay(), Qt::LeftButton, {}, drop);
        CHILD_CHECK(saved.empty());
        return 0;
    }
    ScreenHost& right = *shell.hosts()[1];
    // Still the left window's pet, past its edge, drawn by the right one.
    CHILD_CHECK(shell.drag_relaxed_sprite() == pet);
    CHILD_CHECK(shell.host_of(pet) == &left);
    CHILD_CHECK(std::abs(body_centre(*pet).x() - 2200) < 1.0);
    CHILD_CHECK(!right.overlay().projection_rect(pet).isNull());
    CHILD_CHECK(saved.empty());

    const QPointF dragged_to = pet->pos();
    QTest::mouseRelease(&left.overlay(), Qt::LeftButton, {}, drop);
    CHILD_CHECK(shell.host_of(pet) == &right);
    CHILD_CHECK(shell.drag_relaxed_sprite() == nullptr);
    CHILD_CHECK(right.overlay().projection_rect(pet).isNull());
    CHILD_CHECK(pet->home_screen() == screens[1]);
    // The top-left through physical pixels: 280 px into the right screen
    // are 140 of its logical pixels.
    const QPointF expected((dragged_to.x() - 1920) / 2, dragged_to.y() / 2);
    CHILD_CHECK(std::abs(pet->pos().x() - expected.x()) < 1.0 &&
                std::abs(pet->pos().y() - expected.y()) < 1.0);
    CHILD_CHECK(saved.size() == 1 && saved[0].slot == 0 && saved[0].screen == screens[1]->name());
    return 0;
}

TEST(DragHandover, ReleaseOverTheOtherScreenHandsThePetOver) {
    testing::TempDataDir dir;
    const auto config = dir.write_file(
        "screens.json",
        R"({"screens":[)"
        R"({"name":"left","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},)"
        R"({"name":"right","x":1920,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":2}]})");
    for (const std::string cross : {"on", "off"}) {
        SCOPED_TRACE(cross);
        auto child = testing::ChildProcess::start(
            "drag_across_windows", {cross},
            {"QT_QPA_PLATFORM=offscreen:configfile=" + config.string()});
        EXPECT_EQ(child.wait_for(60.0), 0) << child.stderr_text();
    }
}

}  // namespace
}  // namespace pet::overlay
