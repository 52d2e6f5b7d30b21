// The silent memory extraction: when it runs (a fake monotonic clock), how
// the model's answer is read, and the request it sends to the loopback
// provider.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTimeZone>

#include "pet/chat/chat_provider.h"
#include "pet/chat/extraction_completion.h"
#include "pet/chat/extraction_schedule.h"
#include "pet/chat/memory_extract_texts.h"
#include "pet/chat/memory_injection.h"
#include "pet/chat/memory_ops_parse.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/fake_clock.h"

namespace {

using pet::chat::ExtractionGates;
using pet::chat::ExtractionScheduler;
using pet::chat::ExtractionTurn;
using pet::json::Json;

const std::string MEMORY = "/pets/sessions/fox/memory.json";

std::string turn_text(int i) {
    return "第" + std::to_string(i) + "句我喜欢的东西";
}

TEST(ExtractionSchedule, EveryNthTurnWithTheLastN) {
    pet::testing::FakeClock clock;
    ExtractionScheduler scheduler(clock.fn());
    std::vector<int> extracted_after;
    std::vector<std::vector<ExtractionTurn>> batches;
    for (int i = 1; i <= 12; ++i) {
        clock.advance(60);
        const auto taken =
            scheduler.note_turn({}, MEMORY, turn_text(i), "回复" + std::to_string(i));
        if (taken) {
            extracted_after.push_back(i);
            batches.push_back(*taken);
        }
    }
    EXPECT_EQ(extracted_after, (std::vector<int>{5, 10}));
    ASSERT_EQ(batches.size(), 2u);
    ASSERT_EQ(batches[1].size(), 5u);
    EXPECT_EQ(batches[1].front(), ExtractionTurn(turn_text(6), "回复6"));
    EXPECT_EQ(batches[1].back(), ExtractionTurn(turn_text(10), "回复10"));
}

TEST(ExtractionSchedule, ThirtySecondsBetweenExtractionsOfOneFile) {
    pet::testing::FakeClock clock;
    ExtractionScheduler scheduler(clock.fn());
    ExtractionGates every_turn;
    every_turn.every_turns = 1;
    std::vector<int> extracted;
    std::vector<ExtractionTurn> last;
    for (int i = 1; i <= 4; ++i) {
        if (const auto taken = scheduler.note_turn(every_turn, MEMORY, turn_text(i), "好")) {
            extracted.push_back(i);
            last = *taken;
        }
        // Another file is not held back by this one.
        EXPECT_TRUE(
            scheduler.note_turn(every_turn, MEMORY + std::to_string(i), turn_text(i), "好"));
        clock.advance(10);
    }
    EXPECT_EQ(extracted, (std::vector<int>{1, 4}));
    EXPECT_EQ(last, (std::vector<ExtractionTurn>{{turn_text(4), "好"}}));
}

TEST(ExtractionSchedule, WhatIsNoTurn) {
    pet::testing::FakeClock clock;
    ExtractionScheduler scheduler(clock.fn());
    ExtractionGates every_second;
    every_second.every_turns = 2;
    ExtractionGates off = every_second;
    off.auto_extract = false;
    ExtractionGates inactive = every_second;
    inactive.chat_active = false;
    ExtractionGates memory_off = every_second;
    memory_off.memory_enabled = false;

    struct Case {
        const char* name;
        ExtractionGates gates;
        std::string user;
        std::string reply;
    };
    const std::vector<Case> not_turns = {
        {"two characters", every_second, "  好的！ ", "嗯"},
        {"four emoji", every_second, "😀😂👍🎉", "嗯"},
        {"blank reply", every_second, "我今天搬家了", " \n "},
        {"auto-extract off", off, "我今天搬家了", "恭喜"},
        {"chat inactive", inactive, "我今天搬家了", "恭喜"},
        {"memory off", memory_off, "我今天搬家了", "恭喜"},
    };
    for (const Case& c : not_turns) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(scheduler.note_turn(c.gates, MEMORY, c.user, c.reply));
    }
    // Nothing above counted or was buffered: two real turns make the batch.
    EXPECT_FALSE(scheduler.note_turn(every_second, MEMORY, "my_id", "好"));
    const auto taken = scheduler.note_turn(every_second, MEMORY, "我住北京", "好");
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, (std::vector<ExtractionTurn>{{"my_id", "好"}, {"我住北京", "好"}}));
    EXPECT_EQ(pet::chat::effective_char_count("a_1 好,😀"), 4);
}

TEST(ExtractionSchedule, TracksAtMost256FilesDroppingTheLeastRecent) {
    pet::testing::FakeClock clock;
    ExtractionScheduler scheduler(clock.fn());
    ExtractionGates every_second;
    every_second.every_turns = 2;
    // One turn counted on the first file, then 256 others pass by: the first
    // is forgotten, so its next turn starts a new count.
    EXPECT_FALSE(scheduler.note_turn(every_second, "first", "我喜欢猫咪", "好"));
    EXPECT_FALSE(scheduler.note_turn(every_second, "kept", "我喜欢猫咪", "好"));
    for (int i = 0; i < 255; ++i) {
        scheduler.note_turn(every_second, "file" + std::to_string(i), "我喜欢猫咪", "好");
        if (i == 100) {
            // Used again: the most recent now, so it survives.
            EXPECT_TRUE(scheduler.note_turn(every_second, "kept", "我喜欢小狗", "好"));
            EXPECT_FALSE(scheduler.note_turn(every_second, "kept", "我喜欢小狗", "好"));
        }
    }
    EXPECT_EQ(scheduler.tracked_files(), ExtractionScheduler::MAX_TRACKED_FILES);
    EXPECT_FALSE(scheduler.note_turn(every_second, "first", "我喜欢猫咪", "好"));
    clock.advance(60);
    EXPECT_TRUE(scheduler.note_turn(every_second, "kept", "我喜欢小狗", "好"));
    EXPECT_EQ(scheduler.tracked_files(), ExtractionScheduler::MAX_TRACKED_FILES);
}

TEST(ExtractionOps, ReadsTheArrayTheModelGave) {
    struct Case {
        const char* name;
        std::string output;
        Json ops;
    };
    const Json add = {{"op", "ADD"}, {"text", "我不吃辣"}};
    const std::vector<Case> cases = {
        {"plain", R"([{"op":"ADD","text":"我不吃辣"}])", Json::array({add})},
        {"prose and fence",
         "好的，结果如下：\n```json\n[{\"op\": \" add \", \"text\": \" 我不吃辣 \"}]\n```\n以上。",
         Json::array({add})},
        {"empty array", " [] ", Json::array()},
        {"blank", "  ", Json::array()},
        {"not an array", R"({"op":"ADD","text":"我不吃辣"})", Json::array()},
        {"no closing bracket", "[{\"op\":\"ADD\"", Json::array()},
        {"layer and keywords",
         R"([{"op":"UPDATE","text":"我住上海","layer":" Topic ","keywords":[" 上海 ","上海","",3]},
             {"op":"ADD","text":"我爱猫","layer":"user","keywords":[]},
             {"op":"MERGE","text":"x"},{"op":"FORGET","text":"  "},"ADD",
             {"op":"forget","text":"我住北京"}])",
         Json::array({{{"op", "UPDATE"},
                       {"text", "我住上海"},
                       {"layer", "topic"},
                       {"keywords", {"上海", "3"}}},
                      {{"op", "ADD"}, {"text", "我爱猫"}},
                      {{"op", "FORGET"}, {"text", "我住北京"}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pet::chat::parse_ops(c.output), c.ops);
    }

    Json ten = Json::array();
    for (int i = 0; i < 10; ++i) {
        ten.push_back({{"op", "ADD"}, {"text", "事实" + std::to_string(i)}});
    }
    const Json eight = pet::chat::parse_ops(ten.dump());
    ASSERT_EQ(eight.size(), 8u);
    EXPECT_EQ(eight.back()["text"], "事实7");
    // The first eight elements are all that is looked at, valid or not.
    ten[0] = "垃圾";
    EXPECT_EQ(pet::chat::parse_ops(ten.dump()).size(), 7u);

    const std::string long_text(300, 'x');
    const Json cut =
        pet::chat::parse_ops(Json::array({{{"op", "ADD"}, {"text", long_text}}}).dump());
    EXPECT_EQ(cut[0]["text"], std::string(200, 'x'));
}

TEST(ExtractionTexts, DialogueKeepsTheEndOfEachTextAndOfTheWhole) {
    EXPECT_EQ(pet::chat::extraction_dialogue({{"我不吃辣", "记住啦"}, {"我住北京", "好"}}),
              "第1轮\n用户：我不吃辣\n桌宠：记住啦\n\n第2轮\n用户：我住北京\n桌宠：好");
    std::string long_user(1200, 'u');
    long_user.replace(0, 3, "一");  // counted as one character, not three
    const std::string one = pet::chat::extraction_dialogue({{long_user, "好"}});
    EXPECT_EQ(one, "第1轮\n用户：" + std::string(1000, 'u') + "\n桌宠：好");
    const std::string three = pet::chat::extraction_dialogue(
        {{std::string(1000, 'a'), "好"}, {std::string(1000, 'b'), "好"}, {"最后", "好"}});
    EXPECT_TRUE(three.ends_with("b\n桌宠：好\n\n第3轮\n用户：最后\n桌宠：好")) << three;
    const QString whole = QString::fromStdString(three);
    EXPECT_EQ(whole.size(), 2000);  // ASCII and CJK here are one UTF-16 unit each

    EXPECT_EQ(pet::chat::extraction_request("对话", ""),
              "【近期对话】\n对话\n\n【已有记忆】\n（空）\n\n"
              "请输出记忆操作 JSON 数组（可带 layer 与 keywords 字段）。");
}

class ExtractionRequest : public ::testing::Test {
  protected:
    pet::chat::ProviderConfig entry(const std::string& base_url) const {
        pet::chat::ProviderConfig config("fake");
        config.base_url = base_url;
        config.model = "mem-model";
        config.api_key = "sk-test";
        config.timeout = 10.0;
        config.temperature = 0.9;
        config.max_tokens = 100;
        return config;
    }
    static pet::test::FakeReply answer(const QString& content, const QString& finish) {
        return pet::test::json_reply(QJsonObject{
            {"choices", QJsonArray{QJsonObject{
                            {"message", QJsonObject{{"role", "assistant"}, {"content", content}}},
                            {"finish_reason", finish}}}}});
    }

    pet::test::FakeChatProvider fake_;
    pet::chat::OpenAICompatibleProvider provider_;
};

TEST_F(ExtractionRequest, NonStreamingCappedCoolWithThinkingOffWhereTaken) {
    struct Case {
        const char* name;
        std::string base_url;
        bool thinking_field;
    };
    // A path naming DeepSeek's domain makes the loopback look like it.
    const std::vector<Case> cases = {
        {"deepseek-like", fake_.base_url() + "/api.deepseek.com", true},
        {"other", fake_.base_url(), false},
    };
    const Json messages = pet::chat::extraction_messages({{"我不吃辣", "好"}}, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.enqueue(answer("[]", "stop"));
        const std::size_t before = fake_.request_count();
        EXPECT_EQ(pet::chat::complete_extraction(provider_, entry(c.base_url), messages, nullptr),
                  "[]");
        ASSERT_EQ(fake_.request_count(), before + 1);
        const QJsonObject body = fake_.requests().back().json();
        EXPECT_EQ(body["model"].toString(), "mem-model");
        EXPECT_EQ(body["stream"], QJsonValue(false));
        EXPECT_EQ(body["max_tokens"].toInt(), 2048);
        EXPECT_DOUBLE_EQ(body["temperature"].toDouble(), 0.2);
        EXPECT_FALSE(body.contains("reasoning_effort"));
        if (c.thinking_field) {
            EXPECT_EQ(body["thinking"].toObject()["type"].toString(), "disabled");
        } else {
            EXPECT_FALSE(body.contains("thinking"));
        }
        const QJsonArray sent = body["messages"].toArray();
        ASSERT_EQ(sent.size(), 2);
        EXPECT_EQ(sent[0].toObject()["content"].toString().toStdString(),
                  pet::chat::EXTRACT_SYSTEM_PROMPT);
        EXPECT_EQ(sent[1].toObject()["content"].toString().toStdString(),
                  pet::chat::extraction_request("第1轮\n用户：我不吃辣\n桌宠：好", ""));
    }
}

TEST_F(ExtractionRequest, ATruncatedAnswerIsLoggedAndStillUsed) {
    pet::testing::CapturedLog log;
    fake_.enqueue(answer(QString(5000, QChar(u'记')), "length"));
    const std::string output = pet::chat::complete_extraction(
        provider_, entry(fake_.base_url()), pet::chat::extraction_messages({}, ""), nullptr);
    EXPECT_EQ(QString::fromStdString(output).size(), 4000);
    EXPECT_EQ(log.matching("记忆提炼输出被 max_tokens 截断，本批可能丢失", pet::log::Level::Warning)
                  .size(),
              1u);
}

}  // namespace

namespace {

TEST(ExtractionInjection, MostHitFirstWithoutArchivedTopics) {
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 5), QTimeZone(8 * 3600));
    const auto at = [&](int days_ago) {
        return now.addDays(-days_ago).toString(Qt::ISODate).toStdString();
    };
    const Json stale_topic = {
        {"text", "在准备考研"}, {"layer", "topic"}, {"hits", 9}, {"updated_at", at(30)}};
    const Json marked_topic = {
        {"text", "在装修"}, {"layer", "topic"}, {"archived", true}, {"updated_at", at(1)}};
    EXPECT_EQ(pet::chat::render_injection({stale_topic, marked_topic}, 1200, false, now), "");
    EXPECT_EQ(pet::chat::render_injection({}, 1200, false, now), "");

    const std::vector<Json> entries = {
        {{"text", "我住北京"}, {"hits", 1}, {"updated_at", at(1)}},
        {{"text", "我不吃辣"}, {"hits", 3}, {"updated_at", at(9)}},
        {{"text", "   "}, {"hits", 7}},
        stale_topic,
        {{"text", "我养猫"}, {"hits", 1}, {"updated_at", "不是时间"}},
        {{"text", "我是程序员"}, {"hits", 1}, {"updated_at", at(2)}},
    };
    const std::string header(pet::chat::INJECTION_HEADER);
    EXPECT_EQ(pet::chat::render_injection(entries, 1200, false, now),
              header + "\n- 我不吃辣\n- 我住北京\n- 我是程序员\n- 我养猫");
    EXPECT_EQ(pet::chat::render_injection(entries, 1200, true, now),
              header + "\n- 在准备考研\n- 我不吃辣\n- 我住北京\n- 我是程序员\n- 我养猫");
    // A limit below 200 acts as 200; the first entry that does not fit ends it.
    const std::vector<Json> long_first = {{{"text", std::string(190, 'x')}, {"hits", 2}},
                                          {{"text", "短"}, {"hits", 1}}};
    EXPECT_EQ(pet::chat::render_injection(long_first, 10, false, now), "");
}

}  // namespace
