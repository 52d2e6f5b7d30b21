// The modern chat window with its conversation column, its drawer, its
// following of the pet and its wallpaper: the column sits first in the
// panel's row and follows every turn, a narrow window turns it into a
// drawer, following rides on the pet host's moves and is remembered, and a
// built-in wallpaper shows behind the translucent panels.
#include <memory>
#include <string>
#include <vector>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include "pet/chat/chat_service.h"
#include "pet/chat/session_store.h"
#include "pet/chat_windows/attachment_text_edit.h"
#include "pet/chat_windows/chat_composer.h"
#include "pet/chat_windows/chat_pet_host.h"
#include "pet/chat_windows/chat_sidebar.h"
#include "pet/chat_windows/chat_timeline.h"
#include "pet/chat_windows/chat_window.h"
#include "pet/chat_windows/chat_window_placement.h"
#include "pet/chat_windows/message_bubble.h"
#include "pet/chat_windows/sidebar_drawer.h"
#include "pet/chat_windows/sidebar_scrim.h"
#include "pet/config/config.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace {

using namespace pet::chat_windows::modern;
using pet::chat_windows::ChatPetHost;
using pet::chat_windows::ChatPetMoveListener;
using pet::test::FakeChatProvider;

constexpr char CHARACTER[] = "tester";

// A pet that reports its moves to whoever listens.
class MovingPet final : public ChatPetHost {
  public:
    explicit MovingPet(QRect rect) : rect_(rect) {}
    QRect visible_content_rect() const override { return rect_; }
    QRect frame_geometry() const override { return rect_.adjusted(-20, -20, 20, 20); }
    bool offers_position_listeners() const override { return true; }
    void add_position_listener(ChatPetMoveListener* listener) override {
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
            listeners_.push_back(listener);
    }
    void remove_position_listener(ChatPetMoveListener* listener) override {
        std::erase(listeners_, listener);
    }

    void move_to(QPoint top_left) {
        rect_.moveTopLeft(top_left);
        for (ChatPetMoveListener* listener : std::vector(listeners_))
            listener->pet_moved();
    }
    const std::vector<ChatPetMoveListener*>& listeners() const { return listeners_; }

  private:
    QRect rect_;
    std::vector<ChatPetMoveListener*> listeners_;
};

class ChatWindowColumnTest : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        config_ =
            std::make_shared<pet::Config>(data_.root() / "data", std::string(),
                                          std::make_shared<pet::testing::FakeCredentialStore>());
        pet::chat::ChatSettings settings = config_->chat_settings();
        settings.active_config().base_url = fake_.base_url();
        config_->set_chat_settings(settings);
        config_->set("chat_memory_auto_extract", false);
        fake_.set_default_reply(pet::test::error_reply(500, "no reply scripted"));
    }

    std::unique_ptr<ChatWindow> open(ChatPetHost* pet = nullptr) {
        return std::make_unique<ChatWindow>(config_, QString::fromLatin1(CHARACTER), nullptr, pet);
    }

    std::vector<pet::chat::ChatSession> stored_sessions() {
        pet::chat::SessionStore store(config_->dir(), config_->instance_id());
        return store.list(CHARACTER);
    }

    // The session ids of the column's rows, top to bottom.
    static std::vector<std::string> listed_ids(ChatWindow& window) {
        std::vector<std::string> ids;
        QListWidget* list = window.sidebar()->session_list();
        for (int i = 0; i < list->count(); ++i) {
            const QString id = list->item(i)->data(SESSION_ID_ROLE).toString();
            if (!id.isEmpty())
                ids.push_back(id.toStdString());
        }
        return ids;
    }

    FakeChatProvider fake_;
    std::shared_ptr<pet::Config> config_;
};

TEST_F(ChatWindowColumnTest, TheColumnLeadsThePanelAndFollowsTurnsNewAndSwitchedConversations) {
    fake_.enqueue(pet::test::sse_answer({{"你好", ""}}));
    auto window = open();
    ASSERT_EQ(window->columns()->itemAt(0)->widget(), window->sidebar());
    EXPECT_EQ(window->sidebar()->brand_label()->text(), QStringLiteral("tester AI"));
    ASSERT_EQ(listed_ids(*window).size(), 1u);
    const std::string first = window->session().session_id;

    window->composer()->input()->setPlainText(QStringLiteral("第一段对话"));
    window->send_message();
    ASSERT_TRUE(pet::testing::process_events_until(
        [&] {
            return window->status_label()->text() == QStringLiteral("就绪") &&
                   !window->service()->has_running_workers() &&
                   // A worker can end before its signals are handled.
                   (window->reply_bubble() == nullptr ||
                    window->reply_bubble()->state() != QStringLiteral("streaming"));
        },
        10000));
    EXPECT_EQ(window->title_label()->text(), QStringLiteral("第一段对话"));

    QTest::mouseClick(window->sidebar()->new_conversation_button(), Qt::LeftButton);
    const std::string second = window->session().session_id;
    EXPECT_NE(second, first);
    EXPECT_TRUE(window->timeline()->empty_page_shown());
    EXPECT_TRUE(window->title_label()->text().startsWith(QStringLiteral("新会话 · ")));
    EXPECT_EQ(listed_ids(*window), (std::vector<std::string>{second, first}));
    EXPECT_EQ(stored_sessions().size(), 2u);

    window->sidebar()->select_session(first);
    EXPECT_EQ(window->session().session_id, first);
    EXPECT_EQ(window->timeline()->bubbles().size(), 2u);
    EXPECT_EQ(window->title_label()->text(), QStringLiteral("第一段对话"));
}

TEST_F(ChatWindowColumnTest, ANarrowWindowMakesTheColumnADrawerThatTheHeaderButtonOpens) {
    auto window = open();
    window->resize(960, 700);
    window->show();
    ChatSidebar* column = window->sidebar();
    ASSERT_TRUE(pet::testing::process_events_until([&] { return column->isVisible(); }, 5000));
    EXPECT_FALSE(window->compact_layout());

    window->resize(700, 700);
    ASSERT_TRUE(pet::testing::process_events_until([&] { return window->compact_layout(); }, 5000));
    EXPECT_EQ(window->columns()->indexOf(column), -1);
    EXPECT_FALSE(column->isVisible());
    EXPECT_TRUE(column->property("overlayDrawer").toBool());
    EXPECT_TRUE(window->property("compactLayout").toBool());

    QTest::mouseClick(window->sidebar_toggle_button(), Qt::LeftButton);
    EXPECT_TRUE(column->isVisible());
    EXPECT_TRUE(window->sidebar_scrim()->isVisible());
    EXPECT_EQ(column->width(), 286);
    QTest::mouseClick(window->sidebar_scrim(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(column->isVisible());

    window->resize(960, 700);
    ASSERT_TRUE(
        pet::testing::process_events_until([&] { return !window->compact_layout(); }, 5000));
    EXPECT_EQ(window->columns()->indexOf(column), 0);
    EXPECT_TRUE(column->isVisible());
    EXPECT_EQ(column->width(), 238);
}

TEST_F(ChatWindowColumnTest, FollowingRidesOnTheHostsMovesAndIsRemembered) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    MovingPet pet(QRect(area.left() + 10, area.top() + 10, 60, 80));
    MovingPet other(QRect(area.left() + 40, area.top() + 40, 60, 80));
    auto window = open(&pet);
    QPushButton* follow = window->sidebar()->follow_button();
    EXPECT_FALSE(follow->isChecked());
    EXPECT_TRUE(pet.listeners().empty());
    window->position_near_pet(&pet);
    window->show();

    QTest::mouseClick(follow, Qt::LeftButton);
    EXPECT_TRUE(window->follows_pet());
    EXPECT_TRUE(follow->property("modernDark").toBool());
    EXPECT_TRUE(config_->get("chat_follow_pet", false).get<bool>());
    ASSERT_EQ(pet.listeners().size(), 1u);

    // A burst of moves: the window ends beside the pet's last place.
    for (int step = 1; step <= 10; ++step)
        pet.move_to(area.topLeft() + QPoint(10 + 20 * step, 10 + 10 * step));
    const QPoint expected = pet::chat_windows::best_position_near_pet(
        pet.visible_content_rect(), window->frameGeometry().size(), area);
    EXPECT_TRUE(pet::testing::process_events_until(
        [&] { return window->frameGeometry().topLeft() == expected; }, 5000))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();

    // Reopened at another pet: the handler moves with the host.
    window->set_pet_window(&other);
    EXPECT_TRUE(pet.listeners().empty());
    EXPECT_EQ(other.listeners().size(), 1u);

    QTest::mouseClick(follow, Qt::LeftButton);
    EXPECT_FALSE(window->follows_pet());
    EXPECT_FALSE(config_->get("chat_follow_pet", true).get<bool>());
    EXPECT_TRUE(other.listeners().empty());

    // The next window starts as the setting says, without writing it.
    config_->set("chat_follow_pet", true);
    window->done(0);
    auto next = open(&other);
    EXPECT_TRUE(next->follows_pet());
    EXPECT_TRUE(next->sidebar()->follow_button()->isChecked());
    EXPECT_EQ(other.listeners().size(), 1u);
    next.reset();
    EXPECT_TRUE(other.listeners().empty());
}

TEST_F(ChatWindowColumnTest, ABuiltInWallpaperShowsBehindTheTranslucentPanels) {
    config_->set("modern_chat_background", "builtin:cyber-night");
    config_->set("modern_chat_card_opacity", 84);
    auto window = open();
    window->resize(960, 700);
    window->show();
    const QImage shot = window->grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(
        pet::testing::artifact_path("chat_window_cyber_night.png").string())));
    // The night city shows dark through the conversation.
    EXPECT_LT(QColor(shot.pixel(600, 300)).lightness(), 110);
    // The theme's accent replaces the character's.
    EXPECT_TRUE(window->styleSheet().contains(QStringLiteral("#00e5ff")));
    EXPECT_FALSE(window->styleSheet().contains(QStringLiteral("@ACCENT@")));

    config_->set("modern_chat_background", "");
    window->refresh_settings();
    const QImage plain = window->grab().toImage();
    EXPECT_GT(QColor(plain.pixel(600, 300)).lightness(), 200);
    // The column's card lets the wallpaper through: without it, it is
    // another colour.
    EXPECT_NE(shot.pixel(120, 400), plain.pixel(120, 400));
}

}  // namespace
