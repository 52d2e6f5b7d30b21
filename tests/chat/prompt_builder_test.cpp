// Prompt assembly under a fixed time zone (UTC+8) and a fixed "now", so the
// stamps and elapsed sentences read the same on every machine.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "pet/chat/character_prompt.h"
#include "pet/chat/chat_message.h"
#include "pet/chat/chat_settings.h"
#include "pet/chat/history_trim.h"
#include "pet/chat/prompt_builder.h"
#include "pet/chat/prompt_time.h"
#include "pet/chat/roleplay_context.h"
#include "tests/support/temp_data_dir.h"

namespace {

using pet::chat::ChatMessage;
using pet::chat::ChatSettings;
using pet::chat::PromptBuilder;
using pet::chat::PromptTurn;
using pet::json::Json;

const QTimeZone BEIJING(8 * 3600);
// Monday 2 March 2026, 09:05 in UTC+8.
const QDateTime NOW(QDate(2026, 3, 2), QTime(9, 5), BEIJING);

// A UTC time as session files store it, `seconds` before NOW.
std::string utc_before(long long seconds) {
    return NOW.addSecs(-seconds).toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz000+00:00").toStdString();
}

ChatMessage message(std::string role, std::string content, std::string created_at) {
    ChatMessage m;
    m.role = std::move(role);
    m.content = std::move(content);
    m.created_at = std::move(created_at);
    return m;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(PromptTime, ElapsedSentenceFromTheNewestReadableMessage) {
    struct Case {
        long long gap_seconds;
        std::string elapsed;  // empty: no sentence
    };
    const std::vector<Case> cases = {
        {9 * 60, ""},
        {10 * 60, "10 分钟"},
        {(24 * 60 + 5) * 60, "1 天"},
        {2 * 3600, "2 小时"},
        {3 * 3600 + 7 * 60, "3 小时 7 分钟"},
        {(2 * 24 + 3) * 3600 + 59, "2 天 3 小时"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap_seconds);
        // The newest message has no readable time: the one before it counts.
        const std::vector<ChatMessage> history = {
            message("user", "在吗", utc_before(c.gap_seconds)),
            message("assistant", "在", "不是时间")};
        const std::string note = pet::chat::time_context(history, NOW);
        EXPECT_TRUE(contains(note, "【时间信息】当前时间：2026-03-02 周一 09:05。")) << note;
        const auto at = note.find("距离上一条消息（");
        if (c.elapsed.empty()) {
            EXPECT_EQ(at, std::string::npos) << note;
            EXPECT_TRUE(contains(note, "09:05。对话记录中")) << note;
        } else {
            const std::string last = pet::chat::format_time(NOW.addSecs(-c.gap_seconds));
            EXPECT_TRUE(contains(
                note, "距离上一条消息（" + last + "）已经过去约 " + c.elapsed + "。对话记录中"))
                << note;
        }
    }
}

TEST(PromptTime, OnlyUserMessagesWithATimeAreStamped) {
    // 01:05 UTC is 09:05 in the zone; a time without offset is already local.
    const ChatMessage utc = message("user", "早", "2026-03-02T01:05:00.123456+00:00");
    EXPECT_EQ(pet::chat::stamp_message(utc, BEIJING), "[2026-03-02 周一 09:05] 早");
    const ChatMessage local = message("user", "晚", "2026-03-08T23:30:00");
    EXPECT_EQ(pet::chat::stamp_message(local, BEIJING), "[2026-03-08 周日 23:30] 晚");
    EXPECT_EQ(pet::chat::stamp_message(message("assistant", "好", utc.created_at), BEIJING), "好");
    EXPECT_EQ(pet::chat::stamp_message(message("user", "无", "昨天"), BEIJING), "无");
}

TEST(HistoryTrim, CountAndCharacterBudgets) {
    std::vector<ChatMessage> fifty;
    for (int i = 0; i < 50; ++i) {
        fifty.push_back(message(i % 2 == 0 ? "user" : "assistant", "第" + std::to_string(i) + "条",
                                utc_before(1000 - i)));
    }
    const auto forty = pet::chat::trim_history(fifty, 40, 24000);
    ASSERT_EQ(forty.size(), 40u);
    EXPECT_EQ(forty.front().content, "第10条");
    EXPECT_EQ(forty.back().content, "第49条");

    // Code points, not bytes: 30000 CJK characters are 90000 bytes.
    std::string huge;
    for (int i = 0; i < 29999; ++i) {
        huge += i < 6000 ? "旧" : "新";
    }
    huge += "尾";
    std::vector<ChatMessage> history = {message("user", "更早", utc_before(50))};
    ChatMessage newest = message("assistant", huge, utc_before(10));
    newest.reasoning = "想过";
    newest.activity = {"搜索"};
    history.push_back(newest);
    const auto cut = pet::chat::trim_history(history, 40, 24000);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].content.size(), 24000u * 3);
    EXPECT_EQ(cut[0].content.substr(0, 3), "新");
    EXPECT_EQ(cut[0].content.substr(cut[0].content.size() - 3), "尾");
    EXPECT_EQ(cut[0].message_id, newest.message_id);
    EXPECT_EQ(cut[0].created_at, newest.created_at);
    EXPECT_TRUE(cut[0].reasoning.empty());
    EXPECT_TRUE(cut[0].activity.empty());

    // Limits below the floors act as 1 message and 100 characters.
    const std::vector<ChatMessage> three = {message("user", std::string(60, 'a'), ""),
                                            message("assistant", std::string(50, 'b'), ""),
                                            message("user", std::string(50, 'c'), "")};
    EXPECT_EQ(pet::chat::trim_history(three, 0, 24000).size(), 1u);
    const auto hundred = pet::chat::trim_history(three, 40, 10);
    ASSERT_EQ(hundred.size(), 2u);
    EXPECT_EQ(hundred[0].content, std::string(50, 'b'));
}

TEST(RoleplayContext, CardOnlyWithSceneOrCast) {
    EXPECT_EQ(pet::chat::roleplay_context("  ", "\n"), std::string(pet::chat::ROLEPLAY_GUIDE));
    EXPECT_EQ(pet::chat::roleplay_context(" 雨夜的咖啡馆 ", "店主老周\r\n常客小林"),
              std::string(pet::chat::ROLEPLAY_GUIDE) +
                  "\n\n【场景卡】\n场景：雨夜的咖啡馆\n在场人物：\n店主老周\n常客小林");
    EXPECT_EQ(pet::chat::roleplay_context("", "小林"),
              std::string(pet::chat::ROLEPLAY_GUIDE) + "\n\n【场景卡】\n在场人物：\n小林");
}

class PromptBuilderTest : public pet::testing::DataDirTest {
  protected:
    PromptBuilderTest() {
        settings_.default_system_prompt = "  默认人设  ";
        data_.write_file("characters/fox/manifest.json",
                         R"({"name": "fox", "chat": {"system_prompt": " 我是狐狸 "}})");
        data_.write_file("characters/cat/manifest.json", R"({"chat": "我是猫"})");
        data_.write_file("characters/bad/manifest.json", "{not json");
    }

    PromptBuilder builder() const { return PromptBuilder(data_.root() / "characters", BEIJING); }

    ChatSettings settings_;
};

TEST_F(PromptBuilderTest, EffectiveSystemPromptFallsBackInOrder) {
    const PromptBuilder with_root = builder();
    EXPECT_EQ(with_root.effective_system_prompt(settings_, "fox", " 自定 "), "自定");
    EXPECT_EQ(with_root.effective_system_prompt(settings_, "fox", " \n "), "我是狐狸");
    EXPECT_EQ(with_root.effective_system_prompt(settings_, "cat"), "默认人设");
    EXPECT_EQ(with_root.effective_system_prompt(settings_, "bad"), "默认人设");
    EXPECT_EQ(with_root.effective_system_prompt(settings_, "nobody"), "默认人设");
    EXPECT_EQ(PromptBuilder().effective_system_prompt(settings_, "fox"), "默认人设");
    EXPECT_EQ(pet::chat::load_character_manifest(data_.root() / "characters", "cat")["chat"],
              "我是猫");
}

TEST_F(PromptBuilderTest, FirstTurnIsSystemAndUser) {
    PromptTurn turn;
    turn.now = NOW;
    turn.memory_text = "  【关于用户的记忆】\n- 我不吃辣  ";
    const Json messages = builder().build_messages(settings_, "fox", {}, "  你好  ", turn);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["role"], "system");
    const std::string system = messages[0]["content"];
    EXPECT_EQ(system, "我是狐狸\n\n" + pet::chat::time_context({}, NOW) +
                          "\n\n【关于用户的记忆】\n- 我不吃辣");
    EXPECT_FALSE(contains(system, "距离上一条消息"));
    EXPECT_EQ(messages[1], Json({{"role", "user"}, {"content", "你好"}}));
}

TEST_F(PromptBuilderTest, RoleplayNeedsAPersona) {
    PromptTurn turn;
    turn.now = NOW;
    turn.roleplay_enabled = true;
    const std::string guide(pet::chat::ROLEPLAY_GUIDE);

    const std::string with_persona =
        builder().build_messages(settings_, "fox", {}, "嗨", turn)[0]["content"];
    EXPECT_TRUE(contains(with_persona, "我是狐狸\n\n" + guide + "\n\n【时间信息】"))
        << with_persona;
    EXPECT_FALSE(contains(with_persona, "【场景卡】"));

    settings_.default_system_prompt = "";
    const std::string without =
        builder().build_messages(settings_, "cat", {}, "嗨", turn)[0]["content"];
    EXPECT_EQ(without, pet::chat::time_context({}, NOW));
}

TEST_F(PromptBuilderTest, HistoryIsTrimmedAndUserMessagesStamped) {
    settings_.history_message_limit = 2;
    const std::vector<ChatMessage> history = {
        message("user", "第一句", utc_before(3600)), message("assistant", "回一", utc_before(3500)),
        message("user", "第二句", "2026-03-02T01:05:00+00:00"),
        message("assistant", "回二", utc_before(0))};
    PromptTurn turn;
    turn.now = NOW;
    const Json messages = builder().build_messages(settings_, "fox", history, "第三句", turn);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[1], Json({{"role", "user"}, {"content", "[2026-03-02 周一 09:05] 第二句"}}));
    EXPECT_EQ(messages[2], Json({{"role", "assistant"}, {"content", "回二"}}));
    EXPECT_EQ(history[2].content, "第二句");
}

TEST_F(PromptBuilderTest, AnEmptySnapshotStillLetsRecallAddItsSectionFromTheSecondTurn) {
    std::vector<std::string> noted;
    pet::chat::MemoryPayload memory;
    memory.entries = {Json({{"id", "e1"},
                            {"text", "我最喜欢草莓蛋糕"},
                            {"layer", "fact"},
                            {"updated_at", NOW.addDays(-1).toString(Qt::ISODate).toStdString()}})};
    memory.session_key = (data_.root() / "snapshot-test" / "memory.json").string();
    memory.note_hits = [&](const std::vector<std::string>& ids) { noted = ids; };
    PromptTurn turn;
    turn.now = NOW;
    turn.memory_text = "不该出现";
    turn.memory = memory;

    const std::string first =
        builder().build_messages(settings_, "fox", {}, "草莓蛋糕好吃吗", turn)[0]["content"];
    EXPECT_FALSE(contains(first, "不该出现"));
    EXPECT_FALSE(contains(first, "【相关记忆】"));
    EXPECT_TRUE(first.ends_with(
        "对话记录中用户消息开头的「[日期 时间]」是系统自动附加的发送时间，"
        "用来帮助你感知时间的流逝（例如隔了多久没聊、现在是白天还是深夜、"
        "日期是否变了），回复时自然地体现即可；不要在回复中复述或模仿这种时间标记。"))
        << first;

    const std::vector<ChatMessage> history = {message("user", "你好", utc_before(60)),
                                              message("assistant", "嗨", utc_before(50))};
    const std::string second =
        builder().build_messages(settings_, "fox", history, "草莓蛋糕好吃吗", turn)[0]["content"];
    EXPECT_TRUE(
        second.ends_with("不要在回复中复述或模仿这种时间标记。\n\n【相关记忆】以下是与当前话题"
                         "相关的记忆，只在有帮助时自然参考，不要逐字复述。\n- 我最喜欢草莓蛋糕"))
        << second;
    EXPECT_EQ(noted, std::vector<std::string>{"e1"});
}

}  // namespace
