// The island's chat bubble as a widget: where it stands by the island, what
// it adds to the quick chat, and how its previews and feedback collapse,
// on a fake clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <memory>
#include <vector>

#include "pet/island_chat/island_bubble_placement.h"
#include "pet/island_chat/island_chat_bubble.h"
#include "tests/quick_chat/quick_chat_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/process_events_until.h"

namespace pet::island_chat {
namespace {

using pet::testing::process_events_until;

TEST(IslandBubblePlacement, UnderTheIslandElseOverItWithTheTailTowardsIt) {
    const QRect screen(0, 0, 1920, 1040);
    const QSize bubble(400, 200);
    struct Case {
        const char* name;
        QRect island;
        QPoint top_left;
        bool tail_up;
    };
    const std::vector<Case> cases = {
        // Centred under the capsule, 8 px below its last row.
        {"free at the top right", QRect(1400, 16, 300, 44), QPoint(1349, 67), true},
        {"docked at the top as a peek", QRect(800, 0, 300, 44), QPoint(749, 51), true},
        // 8 px above its first row.
        {"docked at the bottom", QRect(800, 996, 300, 44), QPoint(749, 788), false},
        {"one row too low for the bubble", QRect(800, 790, 300, 44), QPoint(749, 582), false},
        // Room below, then lifted to keep 4 px off the screen's foot.
        {"just low enough", QRect(800, 789, 300, 44), QPoint(749, 835), true},
        // Kept 4 px inside the screen's sides.
        {"a strip at the left edge", QRect(0, 500, 16, 64), QPoint(4, 571), true},
        {"a strip at the right edge", QRect(1904, 500, 16, 64), QPoint(1515, 571), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IslandBubblePlacement placed = place_at_island(c.island, screen, bubble);
        EXPECT_EQ(placed.top_left, c.top_left);
        EXPECT_EQ(placed.tail_up, c.tail_up);
    }
}

class IslandChatBubbleTest : public quick_chat::testing::QuickChatFixture {
  protected:
    void SetUp() override {
        QuickChatFixture::SetUp();
        bubble_ = std::make_unique<IslandChatBubble>(config_, clock_.fn());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        island_.setGeometry(screen.center().x() - 150, screen.top() + 16, 300, 44);
    }
    void TearDown() override {
        bubble_.reset();
        QuickChatFixture::TearDown();
    }

    pet::testing::FakeClock clock_{0.0};
    QWidget island_;
    std::unique_ptr<IslandChatBubble> bubble_;
};

TEST_F(IslandChatBubbleTest, ItIsTheQuickChatWithATitleOfItsOwnAndAWayBackToThePets) {
    EXPECT_EQ(bubble_->title_label()->text(), QStringLiteral("灵动岛对话"));
    QPushButton* pets = bubble_->show_pets_button();
    ASSERT_NE(pets, nullptr);
    EXPECT_EQ(pets->text(), QStringLiteral("显示桌宠"));
    EXPECT_EQ(pets->objectName(), QStringLiteral("quick-chat-send"));
    // Between the way to the chat window and the text field.
    auto* outer = qobject_cast<QBoxLayout*>(bubble_->layout());
    ASSERT_NE(outer, nullptr);
    const int open_row = outer->indexOf(bubble_->open_chat_row());
    EXPECT_EQ(outer->itemAt(open_row + 1)->widget(), pets->parentWidget());
    EXPECT_FALSE(bubble_->isVisible());

    int asked = 0;
    QObject::connect(bubble_.get(), &IslandChatBubble::show_pet_requested, [&] { ++asked; });
    bubble_->show_for_island(&island_, true);
    pets->click();
    EXPECT_EQ(asked, 1);
}

TEST_F(IslandChatBubbleTest, ItOpensUnderTheIslandOrOverItAtTheBottomEdge) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    bubble_->show_for_island(&island_, false, QStringLiteral("你好"));
    EXPECT_TRUE(bubble_->tail_up());
    EXPECT_EQ(bubble_->geometry().top(), island_.geometry().bottom() + 8);
    EXPECT_EQ(bubble_->x(), island_.geometry().center().x() - bubble_->width() / 2);

    // Docked at the bottom: above it. The island's later moves are not
    // followed until the next showing.
    island_.move(island_.x(), screen.bottom() - 43);
    EXPECT_TRUE(bubble_->tail_up());
    bubble_->show_for_island(&island_, false, QStringLiteral("你好"));
    EXPECT_FALSE(bubble_->tail_up());
    EXPECT_EQ(bubble_->geometry().bottom(), island_.geometry().top() - 8 - 1);
}

TEST_F(IslandChatBubbleTest, PreviewsAndFeedbackCloseByThemselvesAndTypingNever) {
    bubble_->show_for_island(&island_, false, QStringLiteral("你好呀"));
    EXPECT_TRUE(bubble_->isVisible());
    EXPECT_NE(QApplication::activeWindow(), bubble_.get()) << "a preview took the focus";
    EXPECT_EQ(bubble_->preview(), QStringLiteral("你好呀"));
    EXPECT_EQ(bubble_->auto_collapse().remaining_ms(), 15000);

    // A feedback's subtitle goes to the hint, its duration replaces the
    // 15 s; a second one replaces the first and runs its own time.
    bubble_->show_feedback(&island_, QStringLiteral("任务完成"), QStringLiteral("Claude Code"),
                           4500);
    EXPECT_EQ(bubble_->preview(), QStringLiteral("任务完成"));
    EXPECT_EQ(bubble_->hint_label()->text(), QStringLiteral("Claude Code"));
    EXPECT_EQ(bubble_->auto_collapse().remaining_ms(), 4500);
    clock_.advance(2.0);
    bubble_->show_feedback(&island_, QStringLiteral("又一条"), {}, 4500);
    EXPECT_EQ(bubble_->preview(), QStringLiteral("又一条"));
    EXPECT_TRUE(bubble_->hint_label()->text().isEmpty());
    clock_.advance(4.499);
    bubble_->collapse_when_due();
    EXPECT_TRUE(bubble_->isVisible()) << "closed before its own 4500 ms";
    clock_.advance(0.001);
    bubble_->collapse_when_due();
    EXPECT_FALSE(bubble_->isVisible());
    // No duration of its own: the preview's 15 s.
    bubble_->show_feedback(&island_, QStringLiteral("提醒"), {}, 0);
    EXPECT_TRUE(bubble_->isVisible());
    EXPECT_EQ(bubble_->auto_collapse().remaining_ms(), 15000);

    // Opened for typing: no count, whatever fires.
    bubble_->show_for_island(&island_, false, QStringLiteral("回复"));
    bubble_->show_for_island(&island_, true);
    EXPECT_FALSE(bubble_->auto_collapse().running());
    EXPECT_EQ(bubble_->preview(), QStringLiteral("回复"));
    clock_.advance(60.0);
    bubble_->collapse_when_due();
    EXPECT_TRUE(bubble_->isVisible());
    // Closing forgets any count.
    bubble_->close();
    EXPECT_FALSE(bubble_->auto_collapse().running());
}

TEST_F(IslandChatBubbleTest, APreviewTheUserClickedIntoOutlivesItsTimer) {
    bubble_->show_for_island(&island_, false, QStringLiteral("你好呀"));
    bubble_->activateWindow();
    ASSERT_TRUE(
        process_events_until([&] { return QApplication::activeWindow() == bubble_.get(); }, 5000));
    clock_.advance(15.0);
    bubble_->collapse_when_due();
    EXPECT_TRUE(bubble_->isVisible());
}

}  // namespace
}  // namespace pet::island_chat
