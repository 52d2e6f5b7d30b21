// Self-drawn desktop notifications: their size and life on the offscreen
// platform, and three of them stacked in the corner of a real X screen as
// a user sees them.
#include "pet/desktop/desktop_notification.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/process_events_until.h"
#include "tests/support/virtual_desktop.h"

namespace pet::desktop {
namespace {

constexpr int SHOW_BOUND_MS = 30'000;
// Long enough that no card closes by itself while a test looks at it.
constexpr int STAY_MS = 600'000;
const QColor CARD_FILL(30, 32, 38);

TEST(DesktopNotification, SizeAndCloseDelayFollowTheTexts) {
    const QString long_text(400, QChar('x'));
    DesktopNotification small("", "", {}, 0);
    DesktopNotification wide("标题", long_text, {}, 1000);
    DesktopNotification plain("标题", "消息", {}, 5000);
    EXPECT_EQ(small.size(), QSize(NOTIFICATION_MIN_WIDTH, NOTIFICATION_HEIGHT));
    EXPECT_EQ(wide.size(), QSize(NOTIFICATION_MAX_WIDTH, NOTIFICATION_HEIGHT));
    EXPECT_EQ(small.close_after_ms(), 1500);
    EXPECT_EQ(wide.close_after_ms(), 1500);
    EXPECT_EQ(plain.close_after_ms(), 5000);
    EXPECT_EQ(plain.objectName(), "desktop-notification");
    EXPECT_TRUE(plain.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(plain.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(DesktopNotification, AClickRunsTheActionAndClosesEvenWhenItFails) {
    DesktopNotification idle("t", "m", {}, STAY_MS);
    int idle_clicks = 0;
    QObject::connect(&idle, &DesktopNotification::clicked, [&idle_clicks] { ++idle_clicks; });
    idle.show();
    idle.activate_click();
    EXPECT_EQ(idle_clicks, 1);
    EXPECT_FALSE(idle.is_closed()) << "without an action the card waits for its timer";

    int ran = 0;
    DesktopNotification acting(
        "t", "m", [&ran] { ++ran; }, STAY_MS);
    acting.show();
    acting.activate_click();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(acting.is_closed());
    EXPECT_FALSE(acting.isVisible());

    DesktopNotification failing(
        "t", "m", [] { throw std::runtime_error("todo gone"); }, STAY_MS);
    failing.show();
    EXPECT_THROW(failing.activate_click(), std::runtime_error);
    EXPECT_TRUE(failing.is_closed());
}

TEST(DesktopNotification, TheStackSkipsClosedCardsAndStopsAtTheTop) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int places = area.height() / (NOTIFICATION_HEIGHT + NOTIFICATION_GAP) + 3;
    std::vector<std::unique_ptr<DesktopNotification>> cards;
    std::vector<QPointer<QWidget>> list;
    QWidget other;  // not a card: keeps its place, is never moved
    other.move(5, 5);
    for (int i = 0; i < places; ++i) {
        cards.push_back(std::make_unique<DesktopNotification>("t", "m", nullptr, STAY_MS));
        list.emplace_back(cards.back().get());
        if (i == 1) {
            list.emplace_back(&other);
        }
    }
    cards[0]->close();
    position_stack(list);
    const int bottom = area.bottom() - NOTIFICATION_HEIGHT - NOTIFICATION_SCREEN_MARGIN;
    EXPECT_EQ(cards[1]->y(), bottom);
    EXPECT_EQ(other.pos(), QPoint(5, 5));
    EXPECT_EQ(cards[2]->y(), bottom - 2 * (NOTIFICATION_HEIGHT + NOTIFICATION_GAP));
    EXPECT_EQ(cards.back()->y(), area.top() + NOTIFICATION_SCREEN_MARGIN);
    EXPECT_EQ(cards[1]->x(), area.right() - cards[1]->width() - NOTIFICATION_SCREEN_MARGIN);
}

bool card_at(const QImage& shot, const QRect& rect) {
    const QColor c = shot.pixelColor(rect.center());
    return std::abs(c.red() - CARD_FILL.red()) <= 4 &&
           std::abs(c.green() - CARD_FILL.green()) <= 4 &&
           std::abs(c.blue() - CARD_FILL.blue()) <= 4;
}

// Three cards on the X screen: drawn at their places, the oldest lowest;
// once the oldest closes, the others move down a place each.
PET_TEST_CHILD(three_notifications_stack) {
    testing::ChildApplication<QApplication> app;
    QScreen* screen = QGuiApplication::primaryScreen();
    CHILD_CHECK(screen != nullptr);
    const QRect area = screen->availableGeometry();
    DesktopNotifier notifier;
    for (const char* title : {"提醒一", "提醒二", "提醒三"}) {
        notifier.notify(QString::fromUtf8(title), "该喝水了", {}, STAY_MS);
    }
    auto cards = notifier.open();
    CHILD_CHECK(cards.size() == 3);
    const int offsets[] = {84, 162, 240};
    for (int i = 0; i < 3; ++i) {
        CHILD_CHECK(cards[i]->geometry().y() == area.bottom() - offsets[i]);
        CHILD_CHECK(cards[i]->x() == area.right() - cards[i]->width() - NOTIFICATION_SCREEN_MARGIN);
    }
    const auto all_drawn = [&](const std::vector<DesktopNotification*>& shown) {
        const QImage shot = screen->grabWindow(0).toImage();
        for (DesktopNotification* card : shown) {
            if (!card_at(shot, card->geometry())) {
                return false;
            }
        }
        return true;
    };
    CHILD_CHECK(testing::process_events_until([&] { return all_drawn(cards); }, SHOW_BOUND_MS));
    screen->grabWindow(0).save(
        QString::fromStdString(testing::artifact_path("desktop_notifications_three.png").string()));

    cards[0]->close();
    CHILD_CHECK(testing::process_events_until(
        [&] { return notifier.open().size() == 2 && cards[1]->y() == area.bottom() - 84; },
        SHOW_BOUND_MS));
    CHILD_CHECK(cards[2]->y() == area.bottom() - 162);
    CHILD_CHECK(testing::process_events_until(
        [&] {
            return all_drawn({cards[1], cards[2]});
        },
        SHOW_BOUND_MS));
    screen->grabWindow(0).save(QString::fromStdString(
        testing::artifact_path("desktop_notifications_after_close.png").string()));
    return 0;
}

TEST(DesktopNotification, ThreeCardsStackInTheCornerOfARealScreen) {
    testing::VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto child = testing::ChildProcess::start(
        "three_notifications_stack", {},
        {"DISPLAY=" + desktop.display().name(), "QT_QPA_PLATFORM=xcb"});
    EXPECT_EQ(child.wait_for(120.0), 0) << child.stderr_text();
}

}  // namespace
}  // namespace pet::desktop
