#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include "pet/chat/chat_message.h"
#include "pet/chat/chat_session.h"
#include "pet/chat/short_title.h"

namespace {

using pet::chat::ChatMessage;
using pet::chat::ChatSession;
using pet::chat::short_title;
using pet::json::Json;

bool is_record_id(const std::string& id) {
    static const QRegularExpression hex32("^[0-9a-f]{32}$");
    return hex32.match(QString::fromStdString(id)).hasMatch();
}

TEST(ChatMessageJson, FreshMessageHasIdTimeAndFourKeys) {
    ChatMessage message;
    message.role = "assistant";
    message.content = "你好";
    EXPECT_TRUE(is_record_id(message.message_id));
    static const QRegularExpression utc(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}\+00:00$)");
    EXPECT_TRUE(utc.match(QString::fromStdString(message.created_at)).hasMatch())
        << message.created_at;
    const Json object = message.to_dict();
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"role", "content", "created_at", "message_id"}));

    message.reasoning = "想";
    message.activity = {"搜索中"};
    const Json full = message.to_dict();
    EXPECT_EQ(full["reasoning"], "想");
    EXPECT_EQ(full["activity"], Json::array({"搜索中"}));
    const ChatMessage back = ChatMessage::from_dict(full);
    EXPECT_EQ(back.to_dict(), full);
}

TEST(ChatMessageJson, ReadsTolerantly) {
    const ChatMessage empty = ChatMessage::from_dict(Json::object());
    EXPECT_EQ(empty.role, "user");
    EXPECT_EQ(empty.content, "");
    EXPECT_TRUE(is_record_id(empty.message_id));
    EXPECT_FALSE(empty.created_at.empty());

    const ChatMessage odd = ChatMessage::from_dict(
        {{"role", "assistant"}, {"content", 12}, {"reasoning", nullptr}, {"activity", "x"}});
    EXPECT_EQ(odd.content, "12");
    EXPECT_EQ(odd.reasoning, "");
    EXPECT_TRUE(odd.activity.empty());

    const ChatMessage lines = ChatMessage::from_dict({{"activity", Json::array({"a", 2, true})}});
    EXPECT_EQ(lines.activity, (std::vector<std::string>{"a", "2", "true"}));
}

TEST(ChatSessionJson, WritesKeysInOrderAndReadsBack) {
    ChatSession session = ChatSession::create("dev", "openai-main", "你是宠物");
    EXPECT_TRUE(is_record_id(session.session_id));
    EXPECT_EQ(session.created_at, session.updated_at);
    session.custom_title = "标题";
    session.pinned = true;
    ChatMessage message;
    message.role = "user";
    message.content = "hi";
    session.messages.push_back(message);

    const Json object = session.to_dict();
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"session_id", "character_id", "provider_id",
                                              "system_prompt", "created_at", "updated_at", "title",
                                              "pinned", "messages"}));
    EXPECT_EQ(ChatSession::from_dict(object).to_dict(), object);
}

TEST(ChatSessionJson, ReadsTolerantlyButNeedsItsIdentity) {
    for (const Json& document :
         {Json{{"session_id", "a"}}, Json{{"character_id", "dev"}}, Json::array(), Json(3)}) {
        EXPECT_THROW(ChatSession::from_dict(document), pet::chat::NotASession)
            << pet::json::dump_compact(document);
    }
    const ChatSession session = ChatSession::from_dict(
        {{"session_id", "a"},
         {"character_id", "dev"},
         {"custom_title", "旧标题"},
         {"pinned", 1},
         {"messages", Json::array({{{"content", "x"}}, 5, "y", {{"role", "assistant"}}})}});
    EXPECT_EQ(session.provider_id, "");
    EXPECT_EQ(session.custom_title, "旧标题");
    EXPECT_TRUE(session.pinned);
    ASSERT_EQ(session.messages.size(), 2u);
    EXPECT_EQ(session.messages[1].role, "assistant");

    const ChatSession titled = ChatSession::from_dict(
        {{"session_id", "a"}, {"character_id", "dev"}, {"title", "新"}, {"custom_title", "旧"}});
    EXPECT_EQ(titled.custom_title, "新");
}

ChatSession session_with(const std::string& title, const std::vector<ChatMessage>& messages,
                         const std::string& created_at) {
    ChatSession session = ChatSession::create("dev", "p", "");
    session.custom_title = title;
    session.messages = messages;
    session.created_at = created_at;
    return session;
}

ChatMessage said(const std::string& role, const std::string& content) {
    ChatMessage message;
    message.role = role;
    message.content = content;
    return message;
}

TEST(ShortTitle, TableOfCases) {
    const std::string thirty = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
    const std::string stamp = "2026-12-17T08:05:09.123456+00:00";
    struct Case {
        const char* name;
        ChatSession session;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"custom title trimmed", session_with("  我的  ", {said("user", "x")}, stamp), "我的"},
        {"blank title, collapsed first user text",
         session_with("  ", {said("assistant", "先说"), said("user", "  hello   world ")}, stamp),
         "hello world"},
        {"long text cut to 24 with ellipsis", session_with("", {said("user", thirty)}, stamp),
         "一二三四五六七八九十一二三四五六七八九十一二三四…"},
        {"exactly 24 kept", session_with("", {said("user", thirty.substr(0, 24 * 3))}, stamp),
         thirty.substr(0, 24 * 3)},
        {"blank user skipped", session_with("", {said("user", " \n"), said("user", "第二")}, stamp),
         "第二"},
        {"time without offset as it stands",
         session_with("", {said("assistant", "only")}, "2026-12-17T08:05:09.5"), "新会话 · 08:05"},
        {"unreadable time", session_with("", {}, "yesterday"), "新会话"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(short_title(c.session), c.expected);
    }
}

TEST(ShortTitle, TimeWithOffsetFollowsTheLocalZoneWhenAsked) {
    const ChatSession session = session_with("", {}, "2026-12-17T08:05:09.123456+00:00");
    EXPECT_EQ(short_title(session, false), "新会话 · 08:05");
    const QDateTime utc(QDate(2026, 12, 17), QTime(8, 5, 9), Qt::UTC);
    EXPECT_EQ(short_title(session, true),
              ("新会话 · " + utc.toLocalTime().toString("HH:mm")).toStdString());
}

}  // namespace
