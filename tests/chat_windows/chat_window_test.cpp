// The modern chat window over the chat engine's loopback fake: a turn is
// sent, streamed, typed out and kept with its reasoning; failures raise the
// right notice; stale and closing turns keep nothing they should not;
// retries resend the same parts; long sessions open a page at a time.
#include "pet/chat_windows/chat_window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include "pet/chat/chat_service.h"
#include "pet/chat/session_store.h"
#include "pet/chat_windows/attachment_text_edit.h"
#include "pet/chat_windows/chat_composer.h"
#include "pet/chat_windows/chat_timeline.h"
#include "pet/chat_windows/chat_turn_texts.h"
#include "pet/chat_windows/message_bubble.h"
#include "pet/config/config.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"

namespace {

using namespace pet::chat_windows::modern;
using pet::chat_windows::is_authorization_error;
using pet::test::FakeChatProvider;
using pet::test::FakeReply;

constexpr char CHARACTER[] = "tester";

struct Notice {
    QString title;
    QString message;
    std::function<void()> click;
};

class ChatWindowTest : public pet::testing::DataDirTest {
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
        auto window = std::make_unique<ChatWindow>(
            config_, QString::fromLatin1(CHARACTER), nullptr, nullptr,
            [this](const QString& title, const QString& message, std::function<void()> click) {
                notices_.push_back({title, message, std::move(click)});
            },
            [this] { ++auth_opened_; });
        return window;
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

TEST_F(ChatWindowTest, AReplyWithReasoningIsTypedOutAndStoredWithIt) {
    fake_.enqueue(pet::test::sse_answer({{"", "先想一想"}, {"你好", ""}, {"，我在。", ""}}));
    auto window = open();
    type_and_send(*window, QStringLiteral("在吗"));
    ASSERT_TRUE(wait_ready(*window));

    const auto request = fake_.requests().at(0).json();
    EXPECT_TRUE(request.value("stream").toBool());
    EXPECT_EQ(window->reply_bubble()->content(), QStringLiteral("你好，我在。"));
    EXPECT_EQ(window->reply_bubble()->state(), QStringLiteral("normal"));
    const auto messages = stored_messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].content, "在吗");
    EXPECT_EQ(messages[1].content, "你好，我在。");
    EXPECT_EQ(messages[1].reasoning, "先想一想");
    ASSERT_FALSE(notices_.empty());
    EXPECT_EQ(notices_.back().title, QStringLiteral("对话完成"));
}

TEST_F(ChatWindowTest, FailuresRaiseTheAuthorizationOrTheFailureNotice) {
    const struct {
        int status;
        const char* title;
    } cases[] = {{401, "需要授权"}, {403, "需要授权"}, {500, "生成失败"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        notices_.clear();
        fake_.enqueue(pet::test::error_reply(c.status, "拒绝"));
        auto window = open();
        type_and_send(*window, QStringLiteral("你好"));
        ASSERT_TRUE(wait_ready(*window));
        EXPECT_EQ(window->reply_bubble()->state(), QStringLiteral("error"));
        EXPECT_TRUE(window->reply_bubble()->content().startsWith(QStringLiteral("请求失败：")));
        ASSERT_EQ(notices_.size(), 1u);
        EXPECT_EQ(notices_[0].title, QString::fromUtf8(c.title));
        // Clicked, the authorization notice opens the AI settings.
        const int opened = auth_opened_;
        ASSERT_TRUE(notices_[0].click);
        notices_[0].click();
        EXPECT_EQ(auth_opened_ - opened, c.status == 500 ? 0 : 1);
        // The user's words stay; the failed reply is not kept.
        ASSERT_FALSE(stored_messages().empty());
        EXPECT_EQ(stored_messages().back().role, "user");
    }
}

TEST(ChatTurnTexts, AuthorizationIsReadFromTheEngineFormAndItsWordsOnly) {
    const struct {
        const char* text;
        bool auth;
    } cases[] = {
        {"HTTP 401: invalid key", true},
        {"http 403: forbidden", true},
        {"Unauthorized", true},
        {"Authentication failed", true},
        {"missing API key", true},
        {"认证失败（HTTP 401）", true},
        {"未授权的请求", true},
        {"HTTP 500: server error", false},
        {"网络连接失败：127.0.0.1:4010 refused", false},
        {"请求超时（已等待 401 秒）", false},
        {"该模型需要额外授权额度", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_authorization_error(QString::fromUtf8(c.text)), c.auth);
    }
}

TEST_F(ChatWindowTest, SignalsOfAnotherRequestAreDropped) {
    fake_.enqueue(pet::test::sse_reply({pet::test::sse_delta("正文")}, 0, FakeReply::End::Stall));
    auto window = open();
    type_and_send(*window, QStringLiteral("你好"));
    ASSERT_TRUE(pet::testing::process_events_until(
        [&] { return window->reply_bubble()->content() == QStringLiteral("正文"); }, 10000));
    pet::chat::ChatService* service = window->service();
    emit service->delta(QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("旧"));
    emit service->finished(QStringLiteral("0123456789abcdef0123456789abcdef"),
                           QStringLiteral("旧的回复"));
    emit service->error(QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("旧错"));
    pet::testing::process_events_until([] { return false; }, 100);
    EXPECT_EQ(window->reply_bubble()->content(), QStringLiteral("正文"));
    EXPECT_EQ(window->reply_bubble()->state(), QStringLiteral("streaming"));
    EXPECT_EQ(stored_messages().size(), 1u);
    window->service()->stop();
    ASSERT_TRUE(wait_ready(*window));
}

TEST_F(ChatWindowTest, ClosingWhileTheReplyDrainsKeepsTheWholeReply) {
    const QString reply(600, QChar(u'字'));
    fake_.enqueue(pet::test::sse_answer({{reply, ""}}));
    auto* window = open().release();
    QPointer<ChatWindow> alive(window);
    window->show();
    // Connected after the window: the window has taken the final text when
    // this hears it.
    bool finished = false;
    QObject::connect(window->service(), &pet::chat::ChatService::finished,
                     [&] { finished = true; });
    type_and_send(*window, QStringLiteral("写长一点"));
    // Everything arrived while the typewriter still has most of it to type.
    ASSERT_TRUE(pet::testing::process_events_until([&] { return finished; }, 10000));
    ASSERT_EQ(window->reply_bubble()->state(), QStringLiteral("streaming"));
    ASSERT_LT(window->reply_bubble()->content().size(), reply.size());
    window->close();
    const auto messages = stored_messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(QString::fromStdString(messages[1].content), reply);
    EXPECT_TRUE(pet::testing::process_events_until([&] { return alive.isNull(); }, 10000));
}

TEST_F(ChatWindowTest, ClosingMidStreamKeepsNothingAndWaitsForTheWorker) {
    fake_.enqueue(pet::test::sse_reply({pet::test::sse_delta("一半")}, 0, FakeReply::End::Stall));
    auto* window = open().release();
    QPointer<ChatWindow> alive(window);
    window->show();
    type_and_send(*window, QStringLiteral("讲个故事"));
    ASSERT_TRUE(pet::testing::process_events_until(
        [&] {
            return window->reply_bubble() != nullptr &&
                   window->reply_bubble()->content() == QStringLiteral("一半");
        },
        10000));
    bool workers_ended = false;
    QObject::connect(window->service(), &pet::chat::ChatService::workers_ended,
                     [&] { workers_ended = true; });
    window->close();
    window->close();  // a second close schedules nothing more
    EXPECT_TRUE(window->release_scheduled());
    // The worker is still winding down: the window waits for it.
    ASSERT_FALSE(alive.isNull());
    bool worker_ran_at_deletion = true;
    QObject::connect(window, &QObject::destroyed, [&] { worker_ran_at_deletion = !workers_ended; });
    EXPECT_TRUE(pet::testing::process_events_until([&] { return alive.isNull(); }, 10000));
    EXPECT_FALSE(worker_ran_at_deletion);
    const auto messages = stored_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].role, "user");
}

TEST_F(ChatWindowTest, RetryWithImagesSendsTheSamePartsWithoutASecondUserMessage) {
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    const auto path = data_.root() / "shot.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
    fake_.enqueue(pet::test::error_reply(500, "忙"));
    fake_.enqueue(pet::test::sse_answer({{"看到了蓝色", ""}}));
    auto window = open();
    window->composer()->add_attachments({QString::fromStdString(path.string())});
    type_and_send(*window, QStringLiteral("这是什么"));
    ASSERT_TRUE(wait_ready(*window));
    ASSERT_EQ(window->reply_bubble()->state(), QStringLiteral("error"));

    emit window->reply_bubble()->retry_requested();
    ASSERT_TRUE(fake_.wait_for_requests(2));
    ASSERT_TRUE(wait_ready(*window));
    const auto requests = fake_.requests();
    const QJsonArray first = requests[0].json().value("messages").toArray();
    const QJsonArray second = requests[1].json().value("messages").toArray();
    const QJsonValue first_user = first.last().toObject().value("content");
    ASSERT_TRUE(first_user.isArray());
    EXPECT_EQ(first_user.toArray().at(1).toObject().value("type").toString(), "image_url");
    EXPECT_EQ(second.last().toObject().value("content"), first_user);
    const auto messages = stored_messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].role, "user");
    EXPECT_EQ(messages[1].content, "看到了蓝色");
    // The error bubble gave way to the new reply.
    EXPECT_EQ(window->timeline()->bubbles().size(), 2u);
}

TEST_F(ChatWindowTest, AMemoryCommandAnswersLocallyAndKeepsTheAttachments) {
    const auto notes = data_.write_file("notes.txt", "清单");
    auto window = open();
    window->composer()->add_attachments({QString::fromStdString(notes.string())});
    type_and_send(*window, QStringLiteral("记住：我不吃辣"));
    type_and_send(*window, QStringLiteral("记住：我不吃辣"));
    type_and_send(*window, QStringLiteral("记住："));
    EXPECT_EQ(fake_.request_count(), 0u);
    EXPECT_EQ(window->composer()->attachment_paths().size(), 1);
    const auto& bubbles = window->timeline()->bubbles();
    ASSERT_EQ(bubbles.size(), 6u);
    EXPECT_EQ(bubbles[1]->content(), QStringLiteral("好，我记住了：我不吃辣"));
    EXPECT_EQ(bubbles[3]->content(), QStringLiteral("这条我本来就记得：我不吃辣"));
    EXPECT_EQ(bubbles[5]->content(),
              remember_reply(QString(), pet::chat_windows::MemoryWrite::busy));
    EXPECT_EQ(stored_messages().size(), 6u);
}

TEST_F(ChatWindowTest, ALongSessionOpensAPageAtATimeKeepingTheReadingPlace) {
    seed_session(120);
    auto window = open();
    window->resize(960, 700);
    window->show();
    ChatTimeline* timeline = window->timeline();
    pet::testing::process_events_until([] { return false; }, 200);
    ASSERT_EQ(timeline->bubbles().size(), 50u);
    ASSERT_NE(timeline->load_earlier_button(), nullptr);
    EXPECT_EQ(timeline->load_earlier_button()->text(),
              QStringLiteral("加载更早消息（还有 70 条）"));

    const struct {
        std::size_t shown;
        const char* row;  // nullptr: the row is gone
    } clicks[] = {{100, "加载更早消息（还有 20 条）"}, {120, nullptr}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.shown);
        MessageBubble* first = timeline->bubbles().front();
        const int before = first->mapTo(timeline->viewport(), QPoint(0, 0)).y();
        timeline->load_earlier_button()->click();
        pet::testing::process_events_until([] { return false; }, 200);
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

TEST_F(ChatWindowTest, ExactlyOnePageShowsNoLoadEarlierRow) {
    seed_session(50);
    auto window = open();
    EXPECT_EQ(window->timeline()->bubbles().size(), 50u);
    EXPECT_EQ(window->timeline()->load_earlier_button(), nullptr);
}

TEST(ChatTimelineWidths, AvailableWidthGivesAssistantAndUserWidths) {
    const struct {
        int viewport, margin, assistant, user_max;
    } cases[] = {{900, 76, 748, 493}, {400, 22, 356, 234}, {300, 76, 320, 220}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewport);
        const BubbleWidths widths = bubble_widths(c.viewport, c.margin);
        EXPECT_EQ(widths.assistant, c.assistant);
        EXPECT_EQ(widths.user_max, c.user_max);
    }
}

TEST_F(ChatWindowTest, BubblesTakeTheirWidthFromTheViewport) {
    seed_session(2);
    auto window = open();
    window->resize(1100, 700);
    window->show();
    pet::testing::process_events_until([] { return false; }, 200);
    ChatTimeline* timeline = window->timeline();
    const BubbleWidths expected =
        bubble_widths(timeline->viewport()->width(), timeline->side_margin());
    EXPECT_EQ(timeline->side_margin(), 76);
    EXPECT_EQ(timeline->bubbles()[0]->maximumWidth(), expected.user_max);
    EXPECT_EQ(timeline->bubbles()[1]->minimumWidth(), expected.assistant);
    EXPECT_EQ(timeline->bubbles()[1]->maximumWidth(), expected.assistant);
    window->resize(879, 700);
    pet::testing::process_events_until([] { return false; }, 100);
    EXPECT_TRUE(window->compact_layout());
    EXPECT_EQ(timeline->side_margin(), 22);
    window->close();
}

// The stored choice applies from the first show; the pin writes it and
// keeps the window where it was; a settings refresh follows the file.
TEST_F(ChatWindowTest, StayOnTopFollowsTheSettingThePinAndARefresh) {
    config_->set("chat_always_on_top", true);
    auto window = open();
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->pin_button()->isChecked());
    window->setGeometry(120, 80, 900, 640);
    window->show();
    pet::testing::process_events_until([] { return false; }, 100);

    window->pin_button()->click();
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(config_->get("chat_always_on_top"), false);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), QRect(120, 80, 900, 640));

    config_->set("chat_always_on_top", true);
    window->refresh_settings();
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->pin_button()->isChecked());
    EXPECT_TRUE(window->isVisible());
    window->close();
}

TEST(ChatWindowFrame, ResizeZonesLieAlongTheBorder) {
    const QSize size(960, 700);
    const struct {
        QPoint point;
        Qt::Edges edges;
    } cases[] = {
        {{7, 300}, Qt::LeftEdge},     {{952, 300}, {}},
        {{953, 300}, Qt::RightEdge},  {{3, 3}, Qt::LeftEdge | Qt::TopEdge},
        {{500, 695}, Qt::BottomEdge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point.x());
        EXPECT_EQ(resize_edges_at(c.point, size), c.edges);
    }
}

}  // namespace
