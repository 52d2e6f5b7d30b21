#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/menu/deferred_menu_commands.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/tick_driver.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/slingshot_controller.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/fake_clock.h"

namespace pet::overlay {
namespace {

using sprite::PetSprite;
using testing::canvas_with;
using testing::SpriteSet;

const QRect BODY(200, 100, 240, 200);
const QRect DESKTOP(0, 0, 1000, 800);

struct InputFixture : ::testing::Test {
    testing::FakeClock clock;
    TickDriver driver{nullptr, testing::quiet_driver_options(clock)};
    SpriteSet sprites;
    sprite::BehaviorController behavior{DESKTOP};
    bool slingshot_on = true;
    sprite::SlingshotController slingshot{[this] { return slingshot_on; }};
    ShellOverlayWindow window{&driver};
    std::optional<Qt::MouseButtons> real_buttons;
    int clicks = 0;
    int grabs_finished = 0;

    InputFixture() {
        window.set_desktop_bounds([] { return DESKTOP; });
        window.set_behavior(&behavior);
        window.set_slingshot(&slingshot);
        window.set_button_probe([this] { return real_buttons; });
        window.set_click_feedback([this] { ++clicks; });
        window.set_grab_finished_callback([this] { ++grabs_finished; });
        window.show();
    }
    ~InputFixture() override {
        // Never leave Qt's button state down for the next test.
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(5, 5));
        }
    }

    PetSprite& pet(double scale) {
        PetSprite& sprite =
            sprites.add(QPointF(100, 100), canvas_with({{BODY, QColor(200, 40, 40)}}), scale);
        window.add_sprite(&sprite);
        window.grab();  // the hit mask is the frame last painted
        return sprite;
    }
    static QPoint centre(const PetSprite& sprite) { return sprite.rect().center(); }

    // Counts the context menus the window asks for; none is shown.
    const int& count_menus() {
        window.set_menu_builder([this](PetSprite&) {
            ++menus_built;
            return ShellOverlayWindow::ContextMenu{};
        });
        return menus_built;
    }
    int menus_built = 0;
};

TEST_F(InputFixture, ClickOrDragByTheScaledManhattanThreshold) {
    struct Case {
        double scale;
        QPoint move;
        bool drags;
    };
    // At 0.72 the threshold is 3.6: three pixels stay a click, 2 + 2 drags.
    const std::vector<Case> cases = {
        {0.72, {3, 0}, false}, {0.72, {2, 2}, true}, {1.0, {3, 0}, false}, {1.0, {5, 0}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "scale " << c.scale << " move " << c.move.x() << "," << c.move.y());
        PetSprite& sprite = pet(c.scale);
        const QPoint at = centre(sprite);
        clicks = 0;
        QTest::mousePress(&window, Qt::LeftButton, {}, at);
        ASSERT_EQ(window.grabbed_sprite(), &sprite);
        ASSERT_TRUE(window.press_anchor().has_value());
        QTest::mouseMove(&window, at + c.move);
        EXPECT_EQ(window.drag_committed(), c.drags);
        EXPECT_EQ(sprite.dragging(), c.drags);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, at + c.move);
        EXPECT_EQ(window.grabbed_sprite(), nullptr);
        EXPECT_FALSE(window.press_anchor().has_value());
        EXPECT_EQ(clicks, c.drags ? 0 : 1);
        window.remove_sprite(&sprite);
    }
}

TEST_F(InputFixture, LockedPositionOrMissingShiftMakesAClickOnlyPress) {
    PetSprite& sprite = pet(1.0);
    const QPoint at = centre(sprite);
    const QPointF before = sprite.pos();
    window.set_shift_drag_required(true);
    QTest::mousePress(&window, Qt::LeftButton, {}, at);
    EXPECT_TRUE(window.press_click_only());
    EXPECT_FALSE(window.press_anchor().has_value());
    QTest::mouseMove(&window, at + QPoint(200, 0));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at + QPoint(200, 0));
    EXPECT_EQ(sprite.pos(), before);
    EXPECT_EQ(clicks, 1);

    QTest::mousePress(&window, Qt::LeftButton, Qt::ShiftModifier, at);
    EXPECT_FALSE(window.press_click_only());
    QTest::mouseMove(&window, at + QPoint(20, 0));
    EXPECT_TRUE(window.drag_committed());
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::ShiftModifier, at + QPoint(20, 0));
    EXPECT_EQ(clicks, 1);
}

struct PeekingEdge : EdgePeekInput {
    bool consume = true;
    std::vector<std::string> calls;
    void on_sprite_drag_started(PetSprite&) override { calls.push_back("drag started"); }
    void on_sprite_drag_released(PetSprite&) override { calls.push_back("drag released"); }
    bool on_sprite_clicked(PetSprite&) override {
        calls.push_back("clicked");
        return consume;
    }
};

TEST_F(InputFixture, TheEdgePeekSeesDragsAndMayTakeAClick) {
    PetSprite& sprite = pet(1.0);
    const QPoint at = centre(sprite);
    PeekingEdge peek;
    window.set_edge_peek(&peek);
    // A click the peek consumes plays neither the click sound nor a squash.
    QTest::mouseClick(&window, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(sprite.squashing());
    peek.consume = false;
    QTest::mouseClick(&window, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks, 1);

    QTest::mousePress(&window, Qt::LeftButton, {}, at);
    QTest::mouseMove(&window, at + QPoint(0, 10));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at + QPoint(0, 10));
    EXPECT_EQ(peek.calls,
              (std::vector<std::string>{"clicked", "clicked", "drag started", "drag released"}));
}

// What Qt sends after a right press: the context-menu request.
void request_menu(QWidget& window, const QPoint& at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, window.mapToGlobal(at));
    QCoreApplication::sendEvent(&window, &event);
}

TEST_F(InputFixture, RightPressDuringADragAimsAndSwallowsTheFollowingMenu) {
    PetSprite& sprite = pet(0.72);
    const QPoint at = centre(sprite);
    const int& menus = count_menus();
    QTest::mousePress(&window, Qt::LeftButton, {}, at);
    QTest::mouseMove(&window, at + QPoint(2, 2));
    ASSERT_TRUE(window.drag_committed());

    QTest::mousePress(&window, Qt::RightButton, Qt::NoModifier, at + QPoint(2, 2));
    EXPECT_TRUE(slingshot.aiming());
    EXPECT_EQ(window.grabbed_sprite(), &sprite);
    request_menu(window, at + QPoint(2, 2));
    EXPECT_EQ(menus, 0);

    // The left release fires: it is no click.
    QTest::mouseRelease(&window, Qt::RightButton, {}, at + QPoint(2, 2));
    QTest::mouseMove(&window, at + QPoint(-60, -40));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at + QPoint(-60, -40));
    EXPECT_FALSE(slingshot.aiming());
    EXPECT_EQ(window.grabbed_sprite(), nullptr);
    EXPECT_EQ(clicks, 0);

    // Exactly one menu was swallowed: the next one opens.
    window.grab();
    request_menu(window, centre(sprite));
    EXPECT_EQ(menus, 1);
}

TEST_F(InputFixture, RightPressWithTheSlingshotOffEndsTheDragAndTheMenuOpens) {
    slingshot_on = false;
    PetSprite& sprite = pet(1.0);
    const QPoint at = centre(sprite);
    const int& menus = count_menus();
    QTest::mousePress(&window, Qt::LeftButton, {}, at);
    QTest::mouseMove(&window, at + QPoint(10, 0));
    QTest::mousePress(&window, Qt::RightButton, Qt::NoModifier, at + QPoint(10, 0));
    EXPECT_FALSE(slingshot.aiming());
    EXPECT_EQ(window.grabbed_sprite(), nullptr);
    EXPECT_FALSE(sprite.dragging());
    window.grab();
    request_menu(window, centre(sprite));
    EXPECT_EQ(menus, 1);
}

TEST_F(InputFixture, AimEndsByEscOrResumesTheDragOnASecondRightPress) {
    PetSprite& sprite = pet(1.0);
    const QPoint at = centre(sprite);
    QTest::mousePress(&window, Qt::LeftButton, {}, at);
    QTest::mouseMove(&window, at + QPoint(10, 0));
    QTest::mousePress(&window, Qt::RightButton, Qt::NoModifier, at + QPoint(10, 0));
    ASSERT_TRUE(slingshot.aiming());
    // A second right press cancels the aim and the drag goes on.
    QTest::mousePress(&window, Qt::RightButton, Qt::NoModifier, at + QPoint(10, 0));
    EXPECT_FALSE(slingshot.aiming());
    EXPECT_EQ(window.grabbed_sprite(), &sprite);
    EXPECT_TRUE(sprite.dragging());

    QTest::mousePress(&window, Qt::RightButton, Qt::NoModifier, at + QPoint(10, 0));
    ASSERT_TRUE(slingshot.aiming());
    const int finished = grabs_finished;
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(slingshot.aiming());
    EXPECT_EQ(window.grabbed_sprite(), nullptr);
    EXPECT_FALSE(window.press_anchor().has_value());
    EXPECT_EQ(grabs_finished, finished + 1);
}

TEST_F(InputFixture, ARightPressOnAClickOnlyGrabEndsItWithoutAiming) {
    PetSprite& sprite = pet(1.0);
    window.set_lock_position(true);
    QTest::mousePress(&window, Qt::LeftButton, {}, centre(sprite));
    QTest::mousePress(&window, Qt::RightButton, Qt::NoModifier, centre(sprite));
    EXPECT_FALSE(slingshot.aiming());
    EXPECT_EQ(window.grabbed_sprite(), nullptr);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, centre(sprite));
    EXPECT_EQ(clicks, 0);
}

TEST_F(InputFixture, WatchdogTrustsTheRealButtonStateOverQtsAfterAGrace) {
    PetSprite& sprite = pet(1.0);
    const QPoint at = centre(sprite);
    QTest::mousePress(&window, Qt::LeftButton, {}, at);
    QTest::mouseMove(&window, at + QPoint(10, 0));
    ASSERT_TRUE(QGuiApplication::mouseButtons().testFlag(Qt::LeftButton));
    ASSERT_TRUE(window.drag_committed());
    ASSERT_EQ(behavior.state_of(sprite), motion::BehaviorState::Drag);

    // The window system cannot be asked: Qt's "down" keeps the grab.
    real_buttons.reset();
    window.check_stale_press();
    EXPECT_TRUE(window.press_anchor().has_value());
    // Still held for real.
    real_buttons = Qt::LeftButton;
    window.check_stale_press();
    EXPECT_TRUE(window.press_anchor().has_value());

    // The X server says up while Qt still says "down": the release may be
    // waiting unread in a stalled queue, so the grab holds for a grace.
    real_buttons = Qt::NoButton;
    const int finished = grabs_finished;
    window.check_stale_press();
    clock.advance(LOST_RELEASE_GRACE_S / 2);
    window.check_stale_press();
    EXPECT_TRUE(window.press_anchor().has_value());
    EXPECT_TRUE(sprite.dragging());

    // Another client's grab took it: the grab ends, the sprite gets its
    // release and the pet is put down, out of its drag pose.
    clock.advance(LOST_RELEASE_GRACE_S);
    window.check_stale_press();
    EXPECT_FALSE(window.press_anchor().has_value());
    EXPECT_EQ(window.grabbed_sprite(), nullptr);
    EXPECT_FALSE(sprite.dragging());
    EXPECT_NE(behavior.state_of(sprite), motion::BehaviorState::Drag);
    EXPECT_EQ(grabs_finished, finished + 1);
}

TEST_F(InputFixture, AReleaseReadLateWithinTheGraceEndsTheDragWhereItWasMade) {
    PetSprite& sprite = pet(1.0);
    const QPoint at = centre(sprite);
    QTest::mousePress(&window, Qt::LeftButton, {}, at);
    QTest::mouseMove(&window, at + QPoint(10, 0));
    real_buttons = Qt::NoButton;
    window.check_stale_press();
    ASSERT_TRUE(sprite.dragging());

    // The queue catches up: the last moves and the release arrive.
    const QPointF before = sprite.pos();
    QTest::mouseMove(&window, at + QPoint(60, 0));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at + QPoint(60, 0));
    EXPECT_FALSE(sprite.dragging());
    EXPECT_NEAR(sprite.pos().x() - before.x(), 50.0, 1.0);
    EXPECT_NE(behavior.state_of(sprite), motion::BehaviorState::Drag);
    clock.advance(LOST_RELEASE_GRACE_S * 2);
    window.check_stale_press();
    EXPECT_EQ(clicks, 0);
}

TEST_F(InputFixture, MenuCommandsRunOnceAfterTheMenuReturnedInQueueOrder) {
    PetSprite& sprite = pet(1.0);
    std::vector<std::string> order;
    std::weak_ptr<int> host;
    window.set_menu_builder([&](PetSprite&) {
        auto kept = std::make_shared<int>(0);
        host = kept;
        return ShellOverlayWindow::ContextMenu{new QMenu(), kept};
    });
    window.set_menu_exec([&](QMenu& root, const QPoint&) {
        // Entries that close the menu queue their command on its root.
        root.show();
        menu::defer_menu_callback(&root, [&] { order.push_back("chat"); });
        root.show();
        menu::defer_menu_callback(&root, [&] { order.push_back("hide"); });
        order.push_back("menu closed");
    });
    request_menu(window, centre(sprite));
    EXPECT_EQ(order, (std::vector<std::string>{"menu closed"}));
    EXPECT_FALSE(host.expired()) << "the host went before its commands ran";
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), std::size_t{3}, 5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"menu closed", "chat", "hide"}));
}

}  // namespace
}  // namespace pet::overlay
