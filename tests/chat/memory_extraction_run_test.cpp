// Whole extractions: the scheduler with a fake clock, the runner's thread,
// the loopback provider and a real memory file.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/memory_extract_texts.h"
#include "pet/chat/memory_extraction.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
using pet::chat::ExtractionGates;
using pet::json::Json;

class ExtractionRun : public pet::testing::DataDirTest {
  protected:
    ExtractionRun() : scheduler_(clock_.fn()) {
        config_.base_url = fake_.base_url();
        config_.model = "mem-model";
        config_.timeout = 20.0;
    }

    fs::path file() const { return data_.root() / "sessions" / "fox" / "memory.json"; }

    void answer(const QString& content) {
        fake_.enqueue(pet::test::json_reply(QJsonObject{
            {"choices", QJsonArray{QJsonObject{
                            {"message", QJsonObject{{"role", "assistant"}, {"content", content}}},
                            {"finish_reason", "stop"}}}}}));
    }

    // One qualifying turn; true when it started an extraction, which is
    // then waited for.
    bool turn(const std::string& user, const ExtractionGates& gates = {}) {
        clock_.advance(60);
        const bool started = pet::chat::schedule_extraction(
            gates, file(), user, "好的呀", provider_, config_, scheduler_, runner_);
        EXPECT_TRUE(runner_.wait_idle(30.0));
        return started;
    }

    // The user message of the last extraction request.
    std::string last_request_text() const {
        const auto requests = fake_.requests();
        if (requests.empty()) {
            return {};
        }
        return requests.back()
            .json()["messages"]
            .toArray()[1]
            .toObject()["content"]
            .toString()
            .toStdString();
    }

    std::vector<Json> stored() const { return pet::chat::ChatMemory(file()).load(); }

    pet::test::FakeChatProvider fake_;
    std::shared_ptr<const pet::chat::OpenAICompatibleProvider> provider_ =
        std::make_shared<pet::chat::OpenAICompatibleProvider>();
    pet::chat::ProviderConfig config_{"fake"};
    pet::testing::FakeClock clock_;
    pet::chat::ExtractionScheduler scheduler_;
    pet::chat::ExtractionRunner runner_;
};

TEST_F(ExtractionRun, FifthTurnSendsTheLastFiveAndMergesAsAuto) {
    answer(R"(好的：[{"op":"ADD","text":"我不吃辣","layer":"user","keywords":["吃辣"]},
              {"op":"ADD","text":"我在学日语","layer":"topic"},{"op":"JUMP","text":"x"}] 完毕)");
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(turn("第" + std::to_string(i) + "件事我记得"));
    }
    EXPECT_EQ(fake_.request_count(), 0u);
    EXPECT_TRUE(turn("我不吃辣，也在学日语"));
    ASSERT_EQ(fake_.request_count(), 1u);
    const std::string request = last_request_text();
    EXPECT_NE(request.find("第1轮\n用户：第1件事我记得\n桌宠：好的呀"), std::string::npos);
    EXPECT_NE(request.find("第5轮\n用户：我不吃辣，也在学日语"), std::string::npos);
    EXPECT_NE(request.find("【已有记忆】\n（空）\n"), std::string::npos) << request;

    const std::vector<Json> entries = stored();
    ASSERT_EQ(entries.size(), 2u);
    for (const Json& entry : entries) {
        EXPECT_EQ(entry["source"], "auto");
    }
    // The model cannot make a user-layer entry: it becomes a fact.
    EXPECT_EQ(entries[1]["text"], "我不吃辣");
    EXPECT_EQ(entries[1]["layer"], "fact");
    EXPECT_EQ(entries[1]["keywords"], Json::array({"吃辣"}));
    EXPECT_EQ(entries[0]["layer"], "topic");
}

TEST_F(ExtractionRun, TenOperationsApplyEight) {
    QJsonArray ten;
    for (int i = 0; i < 10; ++i) {
        ten.append(QJsonObject{{"op", "ADD"}, {"text", QString("事实%1").arg(i)}});
    }
    answer(QString::fromUtf8(QJsonDocument(ten).toJson()));
    ExtractionGates every_turn;
    every_turn.every_turns = 1;
    EXPECT_TRUE(turn("我有十件事要说", every_turn));
    const std::vector<Json> entries = stored();
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries.front()["text"], "事实7");
    EXPECT_EQ(entries.back()["text"], "事实0");
}

TEST_F(ExtractionRun, SilentOnAnEmptyArrayWarnsOnProse) {
    pet::testing::CapturedLog log;
    ExtractionGates every_turn;
    every_turn.every_turns = 1;
    answer(" [] ");
    EXPECT_TRUE(turn("今天天气不错", every_turn));
    answer("没有什么值得记住的。");
    EXPECT_TRUE(turn("明天天气也不错", every_turn));
    EXPECT_EQ(fake_.request_count(), 2u);
    EXPECT_EQ(log.matching("记忆提炼输出无法解析为操作（10 字符），本批丢弃").size(), 1u);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ExtractionRun, AProviderFailureIsOnlyLogged) {
    pet::testing::CapturedLog log;
    ExtractionGates every_turn;
    every_turn.every_turns = 1;
    fake_.enqueue(pet::test::error_reply(500, "boom"));
    EXPECT_TRUE(turn("我喜欢下雨天", every_turn));
    EXPECT_EQ(log.matching("记忆提炼失败（已静默）: ", pet::log::Level::Warning).size(), 1u);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ExtractionRun, ArchivedTopicsAreNotShownToTheModel) {
    const std::string old = "2020-01-01T00:00:00+00:00";
    data_.write_file(fs::relative(file(), data_.root()),
                     Json({{"version", 1},
                           {"entries", Json::array({{{"id", "a1"},
                                                     {"text", "在准备考研"},
                                                     {"source", "auto"},
                                                     {"layer", "topic"},
                                                     {"created_at", old},
                                                     {"updated_at", old},
                                                     {"hits", 3}}})}})
                         .dump(2));
    answer("[]");
    ExtractionGates every_turn;
    every_turn.every_turns = 1;
    EXPECT_TRUE(turn("考研的事不提了", every_turn));
    EXPECT_NE(last_request_text().find("【已有记忆】\n（空）\n"), std::string::npos)
        << last_request_text();
}

TEST_F(ExtractionRun, AutoExtractOffSchedulesNothing) {
    ExtractionGates off;
    off.auto_extract = false;
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(turn("我今天搬家了呢", off));
    }
    EXPECT_EQ(scheduler_.tracked_files(), 0u);
    EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
