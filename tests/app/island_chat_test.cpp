// The island's chat bubble as the shell drives it while every pet is
// hidden, with the real bubble over the loopback chat provider: an answer
// nobody could see pops up cut to its preview, and a feedback never takes
// the bubble while its own answer is awaited.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "pet/app/island_chat_adapter.h"
#include "pet/app/island_wiring.h"
#include "pet/island_chat/island_chat_bubble.h"
#include "tests/quick_chat/quick_chat_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/process_events_until.h"

namespace pet::app {
namespace {

using pet::quick_chat::testing::answer_in;
using pet::testing::process_events_until;

constexpr int BOUND_MS = 15000;

class WidgetIsland final : public IslandWindow {
  public:
    WidgetIsland() { window.setGeometry(300, 16, 300, 44); }
    bool visible() const override { return true; }
    QWidget* window_widget() const override { return &window; }
    mutable QWidget window;
};

class RealBubbleSubsystem final : public IslandSubsystem {
  public:
    RealBubbleSubsystem(std::shared_ptr<ConfigView> identity, pet::testing::FakeClock clock)
        : identity_(std::move(identity)), clock_(std::move(clock)) {}
    std::shared_ptr<IslandWindow> make_island(IslandSignals) override {
        return std::make_shared<WidgetIsland>();
    }
    std::shared_ptr<IslandChatBubble> make_chat_bubble(IslandChatBubbleHooks hooks) override {
        return make_island_chat_bubble(identity_, std::move(hooks), clock_.fn());
    }

  private:
    std::shared_ptr<ConfigView> identity_;
    pet::testing::FakeClock clock_;
};

class IslandChatTest : public quick_chat::testing::QuickChatFixture {
  protected:
    std::unique_ptr<IslandWiring> make_wiring() {
        IslandWiringDeps deps;
        deps.subsystem = std::make_shared<RealBubbleSubsystem>(config_, clock_);
        deps.module_active = [] { return true; };
        deps.island_group = [] { return json::Json::object(); };
        deps.enable_chat = true;
        deps.pets.overlay = true;
        // Every pet hidden, no chat window open.
        deps.pets.hosts = [] { return std::vector<HostPets>{{true, std::vector<bool>{false}}}; };
        deps.pets.chat_window_visible = [] { return false; };
        auto wiring = std::make_unique<IslandWiring>(std::move(deps), island::BalanceDeps{});
        wiring->sync();
        return wiring;
    }

    // The shell keeps the bubble behind its interface; the window is found
    // among the application's.
    static island_chat::IslandChatBubble* bubble_window() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* bubble = qobject_cast<island_chat::IslandChatBubble*>(widget)) {
                return bubble;
            }
        }
        return nullptr;
    }

    pet::testing::FakeClock clock_{0.0};
};

TEST_F(IslandChatTest, AnAnswerNobodyCouldSeeOpensItsPreviewOnceWithTheWayToTheChatWindow) {
    auto wiring = make_wiring();
    QString answer;
    while (answer.size() < 200) {
        answer += QStringLiteral("今天的风很温柔。");
    }
    answer.truncate(200);
    wiring->on_global_chat_finished(answer.toStdString());

    island_chat::IslandChatBubble* bubble = bubble_window();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_NE(QApplication::activeWindow(), bubble) << "a preview took the focus";
    EXPECT_EQ(bubble->preview(), answer.left(150) + QStringLiteral("…（全文见聊天窗）"));
    EXPECT_FALSE(bubble->open_chat_row()->isHidden());
    EXPECT_EQ(bubble->open_chat_button()->text(), QStringLiteral("去聊天窗"));
    EXPECT_EQ(bubble->auto_collapse().remaining_ms(), 15000);

    // Already visible: a later answer changes nothing.
    clock_.advance(5.0);
    wiring->on_global_chat_finished("另一条回复");
    EXPECT_EQ(bubble->full_reply(), answer);
    EXPECT_EQ(bubble->auto_collapse().remaining_ms(), 10000);
}

TEST_F(IslandChatTest, AFeedbackWaitsNotForTheBubblesOwnAnswerWhichIsShownAndKept) {
    const QString answer = QStringLiteral("我在呢，随时可以聊。");
    fake_.enqueue(answer_in({answer.left(3), answer.mid(3)}, 300));
    auto wiring = make_wiring();
    wiring->chat_from_island();
    island_chat::IslandChatBubble* bubble = bubble_window();
    ASSERT_NE(bubble, nullptr);
    ASSERT_TRUE(bubble->isVisible());
    bubble->input()->setText(QStringLiteral("在吗"));
    bubble->send();
    ASSERT_TRUE(bubble->request_in_flight());

    EXPECT_FALSE(wiring->feedback("任务完成", "Claude Code", 4500));
    ASSERT_TRUE(process_events_until([&] { return !bubble->request_in_flight(); }, BOUND_MS));
    EXPECT_EQ(bubble->full_reply(), answer);
    EXPECT_TRUE(bubble->hint_label()->text().isEmpty());
    const auto messages = stored(*bubble);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2].content, "在吗");
    EXPECT_EQ(QString::fromStdString(messages.back().content), answer);

    // Answered: the next feedback takes the bubble for its own time.
    EXPECT_TRUE(wiring->feedback("任务完成", "Claude Code", 4500));
    EXPECT_EQ(bubble->preview(), QStringLiteral("任务完成"));
    EXPECT_EQ(bubble->hint_label()->text(), QStringLiteral("Claude Code"));
    EXPECT_EQ(bubble->auto_collapse().remaining_ms(), 4500);
}

TEST_F(IslandChatTest, TheBubbleFollowsTheMainPetToItsNewCharacterAndDropsTheOldAnswer) {
    fake_.enqueue(answer_in({QStringLiteral("还在想"), QStringLiteral("呢")}, 300));
    auto wiring = make_wiring();
    wiring->chat_from_island();
    island_chat::IslandChatBubble* bubble = bubble_window();
    ASSERT_NE(bubble, nullptr);
    bubble->input()->setText(QStringLiteral("在吗"));
    bubble->send();
    ASSERT_TRUE(bubble->request_in_flight());

    wiring->main_character_changed("shiro");
    EXPECT_EQ(bubble->character_id(), "shiro");
    EXPECT_EQ(bubble->session().character_id, "shiro");
    ASSERT_TRUE(process_events_until([&] { return !bubble->request_in_flight(); }, BOUND_MS));
    EXPECT_TRUE(bubble->full_reply().isEmpty()) << "the old character's answer showed";
}

}  // namespace
}  // namespace pet::app
