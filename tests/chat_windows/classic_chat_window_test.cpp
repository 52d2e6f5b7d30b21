// The classic chat window over the chat engine's loopback fake: replies
// appear as they stream and are kept without reasoning, the view stays
// where the reader scrolled, long sessions open a page at a time, failures
// are shown as plain text with the right notice, removing a conversation
// asks first, and its looks are rendered for review.
#include "pet/chat_windows/classic_chat_window.h"

#include <memory>
#include <string>
#include <vector>

#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include "pet/chat/chat_service.h"
#include "pet/chat/session_store.h"
#include "pet/chat_windows/chat_themes.h"
#include "pet/chat_windows/classic_chat_composer.h"
#include "pet/chat_windows/classic_message_bubble.h"
#include "pet/chat_windows/classic_timeline.h"
#include "pet/config/config.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/process_events_until.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace {

using namespace pet::chat_windows::classic;
using pet::test::FakeChatProvider;

constexpr char CHARACTER[] = "tester";

struct Notice {
    QString title;
    std::function<void()> click;
};

class ClassicChatWindowTest : public pet::testing::DataDirTest {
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

    std::unique_ptr<ChatWindow> open() {
        return std::make_unique<ChatWindow>(
            config_, QString::fromLatin1(CHARACTER), nullptr, nullptr,
            [this](const QString& title, const QString&, std::function<void()> click) {
                notices_.push_back({title, std::move(click)});
            },
            [this] { ++auth_opened_; });
    }

    void type_and_send(ChatWindow& window, const QString& text) {
        window.composer()->input()->setPlainText(text);
        window.send_message();
    }

    bool wait_ready(ChatWindow& window) {
        return pet::testing::process_events_until(
            [&] {
                return window.status_label()->text() == QStringLiteral("就绪") &&
                       !window.service()->has_running_workers() &&
                       // A worker can end before its signals are handled.
                       (window.reply_bubble() == nullptr ||
                        window.reply_bubble()->state() != QStringLiteral("streaming"));
            },
            10000);
    }

    static void settle() {
        pet::testing::process_events_until([] { return false; }, 200);
    }

    std::vector<pet::chat::ChatMessage> stored_messages() {
        pet::chat::SessionStore store(config_->dir(), config_->instance_id());
        store.flush();
        const auto sessions = store.list(CHARACTER);
        return sessions.empty() ? std::vector<pet::chat::ChatMessage>() : sessions.front().messages;
    }

    void seed_session(int count) {
        pet::chat::SessionStore store(config_->dir(), config_->instance_id());
        pet::chat::ChatSession session = store.create(CHARACTER, "openai-main", "");
        for (int i = 0; i < count; ++i) {
            pet::chat::ChatMessage message;
            message.role = i % 2 == 0 ? "user" : "assistant";
            message.content = "第 " + std::to_string(i) + " 条";
            session.messages.push_back(message);
        }
        store.save(session);
        store.flush();
    }

    FakeChatProvider fake_;
    std::shared_ptr<pet::Config> config_;
    std::vector<Notice> notices_;
    int auth_opened_ = 0;
};

TEST_F(ClassicChatWindowTest, EachDeltaShowsAtOnceAndTheReplyIsKeptWithoutReasoning) {
    fake_.enqueue(
        pet::test::sse_answer({{"", "先想一想"}, {"你好", ""}, {"，我", ""}, {"在。", ""}}));
    auto window = open();
    QStringList shown;
    QStringList statuses;
    QObject::connect(window->service(), &pet::chat::ChatService::activity, window.get(),
                     [&] { statuses << window->status_label()->text(); });
    QObject::connect(window->service(), &pet::chat::ChatService::delta, window.get(), [&] {
        shown << window->reply_bubble()->content();
        statuses << window->status_label()->text();
    });
    type_and_send(*window, QStringLiteral("在吗"));
    ASSERT_TRUE(wait_ready(*window));

    EXPECT_EQ(shown, (QStringList{QStringLiteral("你好"), QStringLiteral("你好，我"),
                                  QStringLiteral("你好，我在。")}));
    EXPECT_EQ(statuses.value(0), QStringLiteral("深度思考中…"));
    EXPECT_EQ(statuses.value(1), QStringLiteral("生成中…"));
    EXPECT_EQ(window->reply_bubble()->state(), QStringLiteral("normal"));
    EXPECT_TRUE(window->reply_bubble()->status_label()->isHidden());
    const auto messages = stored_messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].content, "你好，我在。");
    EXPECT_TRUE(messages[1].reasoning.empty());
    EXPECT_TRUE(messages[1].activity.empty());
    ASSERT_FALSE(notices_.empty());
    EXPECT_EQ(notices_.back().title, QStringLiteral("对话完成"));
}

TEST_F(ClassicChatWindowTest, StreamingMovesTheViewOnlyWhenItWasAtTheBottom) {
    seed_session(40);
    auto window = open();
    window->show();
    settle();
    QScrollBar* bar = window->timeline()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);

    std::vector<pet::test::SsePiece> pieces;
    for (int i = 0; i < 6; ++i)
        pieces.push_back({QStringLiteral("一段很长的回复，\n\n"), QString()});
    fake_.enqueue(pet::test::sse_answer(pieces, "stop", 30));
    type_and_send(*window, QStringLiteral("讲个故事"));
    settle();
    bar->setValue(bar->maximum() - 100);
    const int reading = bar->value();
    ASSERT_TRUE(wait_ready(*window));
    settle();
    EXPECT_EQ(bar->value(), reading);

    fake_.enqueue(pet::test::sse_answer(pieces, "stop", 30));
    type_and_send(*window, QStringLiteral("再讲一个"));
    ASSERT_TRUE(wait_ready(*window));
    settle();
    EXPECT_EQ(bar->value(), bar->maximum());
    window->close();
}

TEST_F(ClassicChatWindowTest, ALongSessionOpensAPageAtATimeKeepingTheTopBubble) {
    seed_session(120);
    auto window = open();
    window->show();
    settle();
    ClassicTimeline* timeline = window->timeline();
    ASSERT_EQ(timeline->bubbles().size(), 50u);
    ASSERT_NE(timeline->load_earlier_button(), nullptr);
    EXPECT_EQ(timeline->load_earlier_button()->text(),
              QStringLiteral("加载更早消息（还有 70 条）"));
    timeline->verticalScrollBar()->setValue(0);
    settle();

    const struct {
        std::size_t shown;
        const char* row;  // nullptr: the row is gone
    } clicks[] = {{100, "加载更早消息（还有 20 条）"}, {120, nullptr}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.shown);
        MessageBubble* first = timeline->bubbles().front();
        const int before = first->mapTo(timeline->viewport(), QPoint(0, 0)).y();
        timeline->load_earlier_button()->click();
        settle();
        ASSERT_EQ(timeline->bubbles().size(), click.shown);
        EXPECT_EQ(first->mapTo(timeline->viewport(), QPoint(0, 0)).y(), before);
        if (click.row)
            EXPECT_EQ(timeline->load_earlier_button()->text(), QString::fromUtf8(click.row));
        else
            EXPECT_EQ(timeline->load_earlier_button(), nullptr);
    }
    EXPECT_EQ(timeline->bubbles().front()->content(), QStringLiteral("第 0 条"));
    window->close();
}

TEST_F(ClassicChatWindowTest, ARefusedKeyShowsItsErrorAsPlainTextAndOffersTheSettings) {
    fake_.enqueue(pet::test::error_reply(401, "[点我](http://example.invalid) 无效的 Key"));
    auto window = open();
    type_and_send(*window, QStringLiteral("在吗"));
    ASSERT_TRUE(wait_ready(*window));

    MessageBubble* reply = window->reply_bubble();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->state(), QStringLiteral("error"));
    EXPECT_EQ(reply->body()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(reply->content().startsWith(QStringLiteral("请求失败：")));
    EXPECT_FALSE(reply->retry_button()->isHidden());
    ASSERT_FALSE(notices_.empty());
    EXPECT_EQ(notices_.back().title, QStringLiteral("需要授权"));
    ASSERT_TRUE(notices_.back().click);
    notices_.back().click();
    EXPECT_EQ(auth_opened_, 1);
    EXPECT_EQ(stored_messages().size(), 1u);
}

TEST(ClassicMessageBubble, OnlyABubbleWithTextOffersThePin) {
    MessageBubble empty(QStringLiteral("assistant"));
    empty.set_state(QStringLiteral("streaming"));
    EXPECT_EQ(empty.make_context_menu(), nullptr);

    MessageBubble reply(QStringLiteral("assistant"), QStringLiteral("记得带伞"));
    QMenu* menu = reply.make_context_menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("钉为记忆"));
    int pinned = 0;
    QObject::connect(&reply, &MessageBubble::pin_requested, [&] { ++pinned; });
    menu->actions().front()->trigger();
    EXPECT_EQ(pinned, 1);
}

TEST_F(ClassicChatWindowTest, DeletingOrClearingAsksFirst) {
    seed_session(4);
    pet::test::ScriptedDialogs dialogs;
    pet::dialogs::ScopedDialogPresenter scope(dialogs);
    auto window = open();
    const std::string id = window->session().session_id;

    window->delete_session();  // declined: no answer scripted
    window->clear_session();
    EXPECT_EQ(window->session().session_id, id);
    EXPECT_EQ(window->timeline()->bubbles().size(), 4u);
    ASSERT_EQ(dialogs.dialog_titles.size(), 2u);

    dialogs.dialog_answers.push_back([](QDialog&) { return QDialog::Accepted; });
    window->clear_session();
    EXPECT_TRUE(window->timeline()->empty_page_shown());
    EXPECT_TRUE(window->session().messages.empty());

    dialogs.dialog_answers.push_back([](QDialog&) { return QDialog::Accepted; });
    window->delete_session();
    EXPECT_NE(window->session().session_id, id);
    EXPECT_EQ(window->session_combo()->count(), 1);
}

TEST_F(ClassicChatWindowTest, RendersLightDarkAndWallpaperLooksForReview) {
    seed_session(6);
    const struct {
        const char* background;
        const char* file;
        const char* accent;
    } looks[] = {
        {"", "classic_chat_light.png", "#3994ff"},
        {"builtin:cyber-night", "classic_chat_cyber_night.png", nullptr},
        {"builtin:summer", "classic_chat_summer.png", nullptr},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.file);
        config_->set("chat_background", std::string(look.background));
        auto window = open();
        window->show();
        settle();
        const auto* theme = pet::chat_windows::theme_of_background(look.background);
        const QString accent = look.accent
                                   ? QString::fromLatin1(look.accent)
                                   : QString::fromUtf8(theme->accent.data(), theme->accent.size());
        EXPECT_EQ(window->accent(), accent);
        const QImage shot = window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(shot.size(), QSize(430, 780) * shot.devicePixelRatio());
        EXPECT_TRUE(
            shot.save(QString::fromStdString(pet::testing::artifact_path(look.file).string())));
        window->close();
    }
}

}  // namespace
