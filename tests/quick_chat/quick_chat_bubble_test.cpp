// The quick chat bubble against the loopback chat provider: what the user
// sees of an answer (the preview, its cut and the way to the full window),
// what the session keeps, and each way a request is abandoned.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTest>

#include <memory>
#include <string>

#include "tests/quick_chat/quick_chat_fixture.h"
#include "tests/support/process_events_until.h"

namespace pet::quick_chat::testing {
namespace {

using pet::test::FakeReply;
using pet::testing::process_events_until;

constexpr int BOUND_MS = 15000;

// A pet standing in the middle of the screen.
QRect pet_body() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    return QRect(screen.center().x() - 60, screen.center().y(), 120, 140);
}

void type_and_enter(QuickChatBubble& bubble, const QString& text) {
    bubble.input()->setText(text);
    QTest::keyClick(bubble.input(), Qt::Key_Return);
}

bool idle(QuickChatBubble& bubble) {
    return !bubble.request_in_flight();
}

class QuickChatBubbleTest : public QuickChatFixture {};

TEST_F(QuickChatBubbleTest, LongAnswersAreCutWithTheWayToTheChatWindowAndKeptWhole) {
    struct Case {
        int length;
        bool cut;
    };
    for (const Case c : {Case{150, false}, Case{151, true}}) {
        SCOPED_TRACE(c.length);
        const QString answer = QString(c.length - 1, QChar(u'喵')) + QStringLiteral("！");
        fake_.enqueue(answer_in({answer.left(40), answer.mid(40)}));
        auto bubble = make_bubble(std::make_shared<FakeSurface>(pet_body()));
        bubble->show_for_pet();
        type_and_enter(*bubble, QStringLiteral("讲个故事"));
        EXPECT_TRUE(bubble->input()->text().isEmpty());
        ASSERT_TRUE(process_events_until([&] { return idle(*bubble); }, BOUND_MS));

        EXPECT_EQ(bubble->full_reply(), answer);
        EXPECT_EQ(bubble->truncated(), c.cut);
        EXPECT_EQ(bubble->open_chat_row()->isVisible(), c.cut);
        const QString shown = bubble->output_label()->text();
        // The suffix's brackets read as an action passage: grey, not plain.
        EXPECT_EQ(shown.contains(QStringLiteral("全文见聊天窗")), c.cut);
        EXPECT_EQ(bubble->preview(),
                  c.cut ? answer.left(150) + QStringLiteral("…（全文见聊天窗）") : answer);
        EXPECT_TRUE(bubble->hint_label()->text().isEmpty());

        const auto messages = stored(*bubble);
        ASSERT_GE(messages.size(), 2u);
        const auto& asked = messages[messages.size() - 2];
        const auto& answered = messages.back();
        EXPECT_EQ(asked.role, "user");
        EXPECT_EQ(asked.content, "讲个故事");
        EXPECT_EQ(answered.role, "assistant");
        EXPECT_EQ(QString::fromStdString(answered.content), answer);
    }
}

TEST_F(QuickChatBubbleTest, TheRequestCarriesTheEarlierTurnsAndTheNewLineLast) {
    fake_.enqueue(answer_in({QStringLiteral("第一答")}));
    fake_.enqueue(answer_in({QStringLiteral("第二答")}));
    auto bubble = make_bubble(std::make_shared<FakeSurface>(pet_body()));
    bubble->show_for_pet();
    type_and_enter(*bubble, QStringLiteral("第一问"));
    ASSERT_TRUE(process_events_until([&] { return idle(*bubble); }, BOUND_MS));
    type_and_enter(*bubble, QStringLiteral("第二问"));
    ASSERT_TRUE(process_events_until([&] { return idle(*bubble); }, BOUND_MS));

    ASSERT_EQ(fake_.request_count(), 2u);
    const QJsonArray sent = fake_.requests()[1].json().value("messages").toArray();
    QStringList contents;
    for (const auto& m : sent) {
        contents << m.toObject().value("role").toString() + ":" +
                        m.toObject().value("content").toString();
    }
    ASSERT_GE(contents.size(), 4);
    EXPECT_TRUE(contents.first().startsWith("system:"));
    EXPECT_TRUE(contents.last().endsWith(QStringLiteral("第二问")));
    EXPECT_EQ(contents.filter(QStringLiteral("第二问")).size(), 1) << "the new line twice";
    EXPECT_EQ(contents.filter(QStringLiteral("第一答")).size(), 1);
}

TEST_F(QuickChatBubbleTest, EnterOnABlankFieldSendsNothing) {
    auto bubble = make_bubble(std::make_shared<FakeSurface>(pet_body()));
    bubble->show_for_pet();
    type_and_enter(*bubble, QStringLiteral("   "));
    EXPECT_FALSE(bubble->request_in_flight());
    EXPECT_EQ(fake_.request_count(), 0u);
    EXPECT_TRUE(bubble->hint_label()->text().isEmpty());
}

TEST_F(QuickChatBubbleTest, EnterWhileAnsweringStopsAndKeepsTheTypedText) {
    fake_.enqueue(pet::test::sse_reply({pet::test::sse_delta(QStringLiteral("慢慢说"))}, 0,
                                       FakeReply::End::Stall));
    auto bubble = make_bubble(std::make_shared<FakeSurface>(pet_body()));
    bubble->show_for_pet();
    type_and_enter(*bubble, QStringLiteral("你在吗"));
    ASSERT_TRUE(process_events_until(
        [&] { return bubble->full_reply() == QStringLiteral("慢慢说"); }, BOUND_MS));

    type_and_enter(*bubble, QStringLiteral("还没说完"));
    ASSERT_TRUE(process_events_until([&] { return idle(*bubble); }, BOUND_MS));
    EXPECT_EQ(bubble->input()->text(), QStringLiteral("还没说完"));
    EXPECT_EQ(bubble->hint_label()->text(), QStringLiteral("已停止"));
    EXPECT_EQ(bubble->full_reply(), QStringLiteral("慢慢说")) << "what came stays on screen";
    EXPECT_EQ(fake_.request_count(), 1u);
    const auto messages = stored(*bubble);
    ASSERT_EQ(messages.size(), 1u) << "a stopped answer is never stored";
    EXPECT_EQ(messages[0].content, "你在吗");
}

TEST_F(QuickChatBubbleTest, ASwitchedCharacterDropsTheRunningAnswerEverywhere) {
    fake_.enqueue(answer_in({QStringLiteral("旧角色的"), QStringLiteral("回答")}, 400));
    auto bubble = make_bubble(std::make_shared<FakeSurface>(pet_body()));
    bubble->show_for_pet();
    type_and_enter(*bubble, QStringLiteral("你是谁"));
    ASSERT_TRUE(process_events_until([&] { return !bubble->full_reply().isEmpty(); }, BOUND_MS));

    // The same id, or none, keeps the answer going.
    bubble->switch_character("vurodadu");
    bubble->switch_character("");
    EXPECT_TRUE(bubble->request_in_flight());
    EXPECT_FALSE(bubble->full_reply().isEmpty());

    bubble->switch_character("another");
    EXPECT_TRUE(bubble->full_reply().isEmpty());
    EXPECT_TRUE(bubble->output_label()->text().isEmpty());
    EXPECT_TRUE(bubble->hint_label()->text().isEmpty());
    EXPECT_EQ(bubble->character_id(), "another");
    ASSERT_TRUE(process_events_until([&] { return idle(*bubble); }, BOUND_MS));

    const auto old_messages = stored(*bubble, "vurodadu");
    ASSERT_EQ(old_messages.size(), 1u);
    EXPECT_EQ(old_messages[0].role, "user");
    EXPECT_TRUE(stored(*bubble, "another").empty());
    EXPECT_TRUE(bubble->output_label()->text().isEmpty());
}

TEST_F(QuickChatBubbleTest, AnAnswerForAnEarlierOpeningIsStoredButNotShown) {
    fake_.enqueue(answer_in({QStringLiteral("给第一只"), QStringLiteral("宠物的话")}, 300));
    auto first = std::make_shared<FakeSurface>(pet_body());
    auto bubble = make_bubble(first);
    bubble->show_for_pet();
    type_and_enter(*bubble, QStringLiteral("你好"));
    ASSERT_TRUE(process_events_until([&] { return !bubble->full_reply().isEmpty(); }, BOUND_MS));

    // The overlay opens the bubble anew with a new anchor.
    bubble->show_for_pet(std::make_shared<FakeSurface>(pet_body().translated(-200, 0)));
    ASSERT_TRUE(process_events_until([&] { return idle(*bubble); }, BOUND_MS));
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_EQ(bubble->full_reply(), QStringLiteral("给第一只宠物的话"));
    const auto messages = stored(*bubble);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].content, "给第一只宠物的话");
}

TEST_F(QuickChatBubbleTest, AnAnswerForAPetThatLeftIsNotShown) {
    fake_.enqueue(answer_in({QStringLiteral("再见"), QStringLiteral("啦")}, 300));
    auto pet = std::make_shared<FakeSurface>(pet_body());
    auto bubble = make_bubble(pet);
    bubble->show_for_pet();
    type_and_enter(*bubble, QStringLiteral("拜拜"));
    ASSERT_TRUE(process_events_until([&] { return !bubble->full_reply().isEmpty(); }, BOUND_MS));
    pet->valid = false;
    ASSERT_TRUE(process_events_until([&] { return idle(*bubble); }, BOUND_MS));
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_EQ(stored(*bubble).size(), 2u);
}

TEST_F(QuickChatBubbleTest, AFailedRequestShowsWhyAndStoresOnlyTheQuestion) {
    fake_.enqueue(pet::test::error_reply(500, QStringLiteral("服务器开小差")));
    auto bubble = make_bubble(std::make_shared<FakeSurface>(pet_body()));
    bubble->show_for_pet();
    type_and_enter(*bubble, QStringLiteral("在吗"));
    ASSERT_TRUE(process_events_until([&] { return idle(*bubble); }, BOUND_MS));
    EXPECT_TRUE(bubble->full_reply().startsWith(QStringLiteral("请求失败：")))
        << bubble->full_reply().toStdString();
    EXPECT_TRUE(bubble->hint_label()->text().isEmpty());
    EXPECT_EQ(stored(*bubble).size(), 1u);
}

TEST_F(QuickChatBubbleTest, ReopeningShowsTheLastAnswerAndContinuesTheNewestSession) {
    fake_.enqueue(answer_in({QStringLiteral("记得我")}));
    auto bubble = make_bubble(std::make_shared<FakeSurface>(pet_body()));
    bubble->show_for_pet();
    type_and_enter(*bubble, QStringLiteral("第一次"));
    ASSERT_TRUE(process_events_until([&] { return idle(*bubble); }, BOUND_MS));
    const std::string session_id = bubble->session().session_id;
    bubble->close();
    EXPECT_FALSE(bubble->isVisible());
    bubble->refresh_session();
    bubble->show_for_pet(std::make_shared<FakeSurface>(pet_body()));
    EXPECT_EQ(bubble->full_reply(), QStringLiteral("记得我"));
    EXPECT_EQ(bubble->session().session_id, session_id);
    // Another bubble of the same pet finds the same conversation.
    auto other = make_bubble();
    EXPECT_EQ(other->session().session_id, session_id);
}

TEST_F(QuickChatBubbleTest, TheOpenChatButtonAsksThePetElseTheOwner) {
    auto pet = std::make_shared<FakeSurface>(pet_body());
    auto bubble = make_bubble(pet);
    int owner_opened = 0;
    bubble->open_chat_callback = [&] { ++owner_opened; };
    bubble->open_chat_button()->click();
    EXPECT_EQ(pet->opened, 1);
    EXPECT_EQ(owner_opened, 0);
    bubble->set_pet_window(nullptr);
    bubble->open_chat_button()->click();
    EXPECT_EQ(owner_opened, 1);
}

}  // namespace
}  // namespace pet::quick_chat::testing
