// The web research loop before an answer: what the planner sees, the
// status lines, the notes in the answer's system message, and the ways the
// loop ends early, against the loopback fake provider with scripted tools.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "pet/base/text_chars.h"
#include "pet/chat/chat_provider.h"
#include "pet/chat/chat_service.h"
#include "pet/chat/research_messages.h"
#include "pet/chat/research_prompts.h"
#include "pet/chat/web_research.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/process_events_until.h"
#include "tests/support/scoped_env.h"

namespace {

using pet::chat::ChatService;
using pet::chat::OpenAICompatibleProvider;
using pet::chat::ProviderConfig;
using pet::chat::ResearchTools;
using pet::chat::SearchResult;
using pet::chat::StreamEvent;
using pet::chat::StreamItem;
using pet::chat::ToolCallContext;
using pet::chat::WebSearchError;
using pet::chat::WebSearchSettings;
using pet::json::Json;
using pet::test::completion_reply;
using pet::test::FakeChatProvider;
using pet::test::FakeToolCall;

constexpr int BOUND_MS = 10000;
const std::string ASKING = "正在判断是否需要联网…";
const std::string GATHERED = "已获取联网资料，正在组织回答…";

const std::vector<SearchResult> TWO_RESULTS = {{"北京天气", "https://weather.test/bj", "晴 5℃"},
                                               {"预报", "https://weather.test/f", ""}};

// Tools that answer from the test and log every call as "search:QUERY" or
// "fetch:URL". They run on whichever thread researches.
class ScriptedTools {
  public:
    std::function<std::vector<SearchResult>(const std::string&)> on_search =
        [](const std::string&) { return TWO_RESULTS; };
    std::function<std::string(const std::string&)> on_fetch = [](const std::string&) {
        return std::string("页面正文");
    };

    ResearchTools tools() {
        ResearchTools tools;
        tools.search = [this](const std::string& query, const WebSearchSettings&,
                              const ToolCallContext& context) {
            note("search:" + query, context);
            return on_search(query);
        };
        tools.fetch_page_text = [this](const std::string& url, const ToolCallContext& context) {
            note("fetch:" + url, context);
            return on_fetch(url);
        };
        return tools;
    }

    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    double last_timeout() const {
        std::lock_guard<std::mutex> guard(lock_);
        return last_timeout_;
    }

  private:
    void note(const std::string& call, const ToolCallContext& context) {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(call);
        last_timeout_ = context.timeout_s;
    }

    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    double last_timeout_ = 0.0;
};

class WebResearch : public ::testing::Test {
  protected:
    void SetUp() override {
        search_.enabled = true;
        search_.fetch_pages = true;
        config_.base_url = fake_.base_url();
        config_.model = "fake-model";
        config_.api_key = "sk-test";
        config_.timeout = 10.0;
        config_.web_search = &search_;
    }

    // "s:" for a status line, "t:" for answer text, in order.
    std::vector<std::string> stream(const Json& messages) {
        const OpenAICompatibleProvider provider(tools_.tools());
        std::vector<std::string> items;
        std::atomic<bool> cancel{false};
        provider.stream(messages, config_, cancel, nullptr, [&](const StreamItem& item) {
            if (const auto* event = std::get_if<StreamEvent>(&item)) {
                items.push_back(event->kind.substr(0, 1) + ":" + event->text);
            } else {
                items.push_back("t:" + std::get<std::string>(item));
            }
        });
        return items;
    }

    QJsonArray sent_messages(std::size_t request) const {
        return fake_.requests().at(request).json()["messages"].toArray();
    }

    static FakeToolCall searching(const QString& id, const QString& query) {
        return {id, "web_search", QString(R"({"query": "%1"})").arg(query)};
    }

    FakeChatProvider fake_;
    WebSearchSettings search_;
    ProviderConfig config_{"fake"};
    ScriptedTools tools_;
};

const Json ASK = Json::array({{{"role", "system"}, {"content", "你是宠物  \n"}},
                              {{"role", "user"}, {"content", "北京天气"}}});

std::string content_of(const QJsonArray& messages, int index) {
    return messages.at(index).toObject()["content"].toString().toStdString();
}

TEST(ResearchDialogue, WhatThePlannerSees) {
    const std::string long_text = "头" + std::string(2500, 'x') + "尾";
    const Json image_message = {
        {"role", "user"},
        {"content", Json::array({{{"type", "text"}, {"text", "这是什么"}},
                                 {{"type", "image_url"}, {"image_url", {{"url", "data:"}}}},
                                 {{"type", "audio"}}})}};
    struct Case {
        const char* name;
        Json messages;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"no user or assistant text",
         Json::array({{{"role", "system"}, {"content", "系统"}},
                      {{"role", "user"}, {"content", "  \n"}},
                      {{"role", "tool"}, {"content", "结果"}}}),
         Json::array()},
        {"an assistant reply first, then an image",
         Json::array({{{"role", "assistant"}, {"content", "你好呀"}}, image_message}),
         Json::array({{{"role", "user"}, {"content", "这是什么\n[图片]"}}})},
        {"the last six, from a user message on",
         Json::array({{{"role", "user"}, {"content", "1"}},
                      {{"role", "assistant"}, {"content", "2"}},
                      {{"role", "user"}, {"content", "3"}},
                      {{"role", "assistant"}, {"content", "4"}},
                      {{"role", "user"}, {"content", "5"}},
                      {{"role", "assistant"}, {"content", "6"}},
                      {{"role", "user"}, {"content", " 7 "}}}),
         Json::array({{{"role", "user"}, {"content", "3"}},
                      {{"role", "assistant"}, {"content", "4"}},
                      {{"role", "user"}, {"content", "5"}},
                      {{"role", "assistant"}, {"content", "6"}},
                      {{"role", "user"}, {"content", "7"}}})},
        {"the last 2000 characters of a long text",
         Json::array({{{"role", "user"}, {"content", long_text}}}),
         Json::array({{{"role", "user"}, {"content", std::string(1999, 'x') + "尾"}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pet::chat::recent_dialogue(c.messages), c.expected);
    }
}

TEST(ResearchContext, TheNotesJoinTheFirstSystemText) {
    const Json with_system = ASK;
    const Json informed = pet::chat::inject_search_context(with_system, "【块】");
    EXPECT_EQ(informed[0]["content"], "你是宠物\n\n【块】");
    EXPECT_EQ(with_system, ASK);  // the caller's list stays as it was
    EXPECT_EQ(informed[1], ASK[1]);

    const Json list_system = Json::array(
        {{{"role", "system"}, {"content", Json::array({{{"type", "text"}, {"text", "系统"}}})}},
         {{"role", "user"}, {"content", "问"}}});
    for (const Json& messages : {list_system, Json::array({ASK[1]})}) {
        const Json added = pet::chat::inject_search_context(messages, "【块】");
        ASSERT_EQ(added.size(), messages.size() + 1);
        EXPECT_EQ(added[0], (Json{{"role", "system"}, {"content", "【块】"}}));
        EXPECT_EQ(added[1], messages[0]);
    }
}

TEST(ResearchPrompts, TodayToolsAndTexts) {
    EXPECT_EQ(pet::chat::today_text(QDateTime(QDate(2026, 12, 20), QTime(9, 5))),
              "2026-12-20 星期日 09:05");
    EXPECT_EQ(pet::chat::today_text(QDateTime(QDate(2026, 12, 14), QTime(23, 59))),
              "2026-12-14 星期一 23:59");

    const Json only_search = pet::chat::web_tools(false);
    ASSERT_EQ(only_search.size(), 1u);
    EXPECT_EQ(only_search[0]["type"], "function");
    EXPECT_EQ(only_search[0]["function"]["name"], "web_search");
    EXPECT_EQ(only_search[0]["function"]["parameters"],
              (Json{{"type", "object"},
                    {"properties",
                     {{"query", {{"type", "string"}, {"description", "精炼的搜索关键词"}}}}},
                    {"required", Json::array({"query"})}}));
    const Json both = pet::chat::web_tools(true);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1]["function"]["name"], "fetch_url");
    EXPECT_EQ(both[1]["function"]["description"],
              "读取指定网页的正文内容，用于搜索摘要不够详细时深入阅读。");
    EXPECT_EQ(both[1]["function"]["parameters"]["required"], Json::array({"url"}));

    EXPECT_EQ(
        pet::chat::planner_prompt("T"),
        "你是联网检索助手，当前时间：T。请判断：回答用户最后一条消息，是否需要联网获取最新、"
        "实时或你不确定的事实信息（新闻、天气、价格、版本、赛事、政策、具体数据、某个人/产品/"
        "事件的现状等）。\n- 需要：调用 web_search "
        "搜索，关键词要精炼，必要时换角度多搜几次；摘要信息不足时，可调用 fetch_url "
        "阅读最相关的网页。\n- 不需要（闲聊、常识、写作、翻译、代码、情感陪伴等）："
        "不要调用任何工具，直接回复「无需搜索」。\n你只负责收集资料，不要直接回答用户的问题。");
    EXPECT_EQ(pet::chat::context_prompt("T", "N"),
              "【联网搜索结果】（当前时间：T；以下资料是刚刚联网获取的）\n\nN\n\n"
              "请结合以上资料回答用户最新的问题：优先采用资料中的最新信息；资料与你已有知识冲突时"
              "以资料为准；资料不足以回答时如实说明。如果引用了资料，在回答末尾用「参考来源」简短列"
              "出对应链接。");
}

TEST(ResearchTool, OutcomesAndStatusLines) {
    ScriptedTools scripted;
    scripted.on_search = [](const std::string& query) {
        if (query == "无") {
            return std::vector<SearchResult>{};
        }
        if (query == "坏") {
            throw WebSearchError("百度要求人机验证");
        }
        return TWO_RESULTS;
    };
    scripted.on_fetch = [](const std::string& url) {
        if (url == "ftp://x") {
            throw WebSearchError("只支持 http/https 网址");
        }
        return std::string("正文");
    };
    const ResearchTools tools = scripted.tools();
    WebSearchSettings reading;
    WebSearchSettings not_reading;
    not_reading.fetch_pages = false;
    struct Case {
        const char* name;
        Json arguments;
        const WebSearchSettings& settings;
        std::string result;
        bool succeeded;
        std::vector<std::string> lines;
    };
    const std::string ISP = "\u3000";
    const std::vector<Case> cases = {
        {"web_search",
         {{"query", " 天气 "}},
         reading,
         pet::chat::format_results("天气", TWO_RESULTS),
         true,
         {"🔍 正在搜索：天气", ISP + "找到 2 条结果"}},
        {"web_search",
         {{"query", "无"}},
         reading,
         "搜索「无」没有找到结果。",
         false,
         {"🔍 正在搜索：无", ISP + "找到 0 条结果"}},
        {"web_search",
         {{"query", "坏"}},
         reading,
         "搜索「坏」失败：百度要求人机验证",
         false,
         {"🔍 正在搜索：坏", ISP + "搜索「坏」失败：百度要求人机验证"}},
        {"fetch_url",
         {{"url", "https://a.test/x "}},
         reading,
         "网页 https://a.test/x 的内容：\n正文",
         true,
         {"📄 正在阅读：https://a.test/x"}},
        {"fetch_url",
         {{"url", "ftp://x"}},
         reading,
         "读取网页 ftp://x 失败：只支持 http/https 网址",
         false,
         {"📄 正在阅读：ftp://x", ISP + "读取网页 ftp://x 失败：只支持 http/https 网址"}},
        // Not offered in that request, so not run.
        {"fetch_url", {{"url", "https://a.test/y"}}, not_reading, "未知工具：fetch_url", false, {}},
        {"draw", {{"query", "猫"}}, reading, "未知工具：draw", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.arguments.dump());
        const pet::chat::ToolRun run =
            pet::chat::run_tool(c.name, c.arguments, c.settings, tools, ToolCallContext{});
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.succeeded, c.succeeded);
        EXPECT_EQ(run.status_lines, c.lines);
    }
    EXPECT_EQ(scripted.calls(),
              (std::vector<std::string>{"search:天气", "search:无", "search:坏",
                                        "fetch:https://a.test/x", "fetch:ftp://x"}));
}

TEST_F(WebResearch, NoToolCallsAnswersWithTheMessagesUnchanged) {
    search_.fetch_pages = false;
    config_.thinking = "enabled";
    fake_.enqueue(completion_reply({}, "无需搜索"));
    fake_.enqueue(pet::test::sse_answer({{"好", ""}}));
    EXPECT_EQ(stream(ASK),
              (std::vector<std::string>{"s:" + ASKING, "s:无需联网，直接回答", "t:好"}));

    ASSERT_EQ(fake_.request_count(), 2u);
    const QJsonObject plan = fake_.requests()[0].json();
    EXPECT_EQ(plan["model"].toString(), "fake-model");
    EXPECT_EQ(plan["tool_choice"].toString(), "auto");
    EXPECT_FALSE(plan["stream"].toBool(true));
    EXPECT_EQ(plan["max_tokens"].toInt(), 1024);
    EXPECT_DOUBLE_EQ(plan["temperature"].toDouble(), 0.3);
    EXPECT_EQ(plan["thinking"].toObject()["type"].toString(), "disabled");
    ASSERT_EQ(plan["tools"].toArray().size(), 1);
    const QJsonArray planned = plan["messages"].toArray();
    ASSERT_EQ(planned.size(), 2);
    EXPECT_EQ(content_of(planned, 0).rfind("你是联网检索助手，当前时间：", 0), 0u);
    EXPECT_EQ(content_of(planned, 1), "北京天气");

    const QJsonObject answer = fake_.requests()[1].json();
    EXPECT_EQ(answer["thinking"].toObject()["type"].toString(), "enabled");
    EXPECT_EQ(content_of(answer["messages"].toArray(), 0), "你是宠物  \n");
    EXPECT_TRUE(tools_.calls().empty());
}

TEST_F(WebResearch, NothingToAskRunsNoPlanning) {
    fake_.enqueue(pet::test::sse_answer({{"嗯", ""}}));
    const Json silent = Json::array({{{"role", "system"}, {"content", "你是宠物"}}});
    EXPECT_EQ(stream(silent), (std::vector<std::string>{"t:嗯"}));
    EXPECT_EQ(fake_.request_count(), 1u);
}

TEST_F(WebResearch, SearchesReadsAndAnswersWithTheNotes) {
    config_.timeout = 60.0;
    fake_.enqueue(completion_reply({searching("c1", " 北京天气 ")}, {}, "要查天气"));
    fake_.enqueue(
        completion_reply({{"c2", "fetch_url", R"({"url": "https://weather.test/bj"})"}}, "再读"));
    fake_.enqueue(completion_reply({}, "够了"));
    fake_.enqueue(pet::test::sse_answer({{"晴", ""}}));
    EXPECT_EQ(stream(ASK), (std::vector<std::string>{
                               "s:" + ASKING, "s:🔍 正在搜索：北京天气", "s:\u3000找到 2 条结果",
                               "s:📄 正在阅读：https://weather.test/bj", "s:" + GATHERED, "t:晴"}));
    EXPECT_EQ(tools_.calls(),
              (std::vector<std::string>{"search:北京天气", "fetch:https://weather.test/bj"}));
    EXPECT_DOUBLE_EQ(tools_.last_timeout(), 20.0);

    ASSERT_EQ(fake_.request_count(), 4u);
    const QJsonArray second = sent_messages(1);
    ASSERT_EQ(second.size(), 4);
    const QJsonObject turn = second[2].toObject();
    EXPECT_EQ(turn["role"].toString(), "assistant");
    EXPECT_EQ(turn["content"].toString(), "");
    EXPECT_EQ(turn["reasoning_content"].toString(), "要查天气");
    ASSERT_EQ(turn["tool_calls"].toArray().size(), 1);
    EXPECT_EQ(turn["tool_calls"].toArray()[0].toObject()["id"].toString(), "c1");
    const QJsonObject tool = second[3].toObject();
    EXPECT_EQ(tool["role"].toString(), "tool");
    EXPECT_EQ(tool["tool_call_id"].toString(), "c1");
    const std::string found = pet::chat::format_results("北京天气", TWO_RESULTS);
    EXPECT_EQ(tool["content"].toString().toStdString(), found);
    EXPECT_FALSE(sent_messages(2)[4].toObject().contains("reasoning_content"));

    const QJsonArray answered = sent_messages(3);
    ASSERT_EQ(answered.size(), 2);
    const std::string system = content_of(answered, 0);
    EXPECT_EQ(system.rfind("你是宠物\n\n【联网搜索结果】（当前时间：", 0), 0u) << system;
    const std::string notes =
        found + "\n\n---\n\n" + "网页 https://weather.test/bj 的内容：\n页面正文";
    EXPECT_NE(system.find("以下资料是刚刚联网获取的）\n\n" + notes + "\n\n请结合以上资料"),
              std::string::npos)
        << system;
    EXPECT_EQ(content_of(answered, 1), "北京天气");
}

TEST_F(WebResearch, SixCallsRunFourAndTheLastRoundStillCounts) {
    std::vector<FakeToolCall> six;
    for (int i = 1; i <= 6; ++i) {
        six.push_back(searching(QString("c%1").arg(i), QString("q%1").arg(i)));
    }
    fake_.enqueue(completion_reply(six));
    fake_.enqueue(completion_reply({searching("c7", "q7")}));
    fake_.enqueue(completion_reply({searching("c8", "q8")}));
    fake_.enqueue(pet::test::sse_answer({{"答", ""}}));
    stream(ASK);

    EXPECT_EQ(tools_.calls(), (std::vector<std::string>{"search:q1", "search:q2", "search:q3",
                                                        "search:q4", "search:q7", "search:q8"}));
    ASSERT_EQ(fake_.request_count(), 4u);  // three planning rounds, then the answer
    const QJsonArray second = sent_messages(1);
    ASSERT_EQ(second.size(), 2 + 1 + 4);
    const QJsonArray listed = second[2].toObject()["tool_calls"].toArray();
    ASSERT_EQ(listed.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(listed[i].toObject()["id"].toString(), QString("c%1").arg(i + 1));
        EXPECT_EQ(second[3 + i].toObject()["tool_call_id"].toString(), QString("c%1").arg(i + 1));
    }
    EXPECT_NE(content_of(sent_messages(3), 0).find("搜索「q8」的结果："), std::string::npos);
}

TEST_F(WebResearch, NotesStopAt24000Characters) {
    tools_.on_fetch = [](const std::string& url) {
        return std::string(10000, url.back());  // "…/a" gives 10000 "a"
    };
    std::vector<FakeToolCall> reads;
    for (const char* page : {"a", "b", "c", "d"}) {
        reads.push_back({page, "fetch_url", QString(R"({"url": "https://p.test/%1"})").arg(page)});
    }
    fake_.enqueue(completion_reply(reads));
    fake_.enqueue(completion_reply({}));
    const OpenAICompatibleProvider planner;
    std::atomic<bool> cancel{false};
    const std::string notes = pet::chat::research(ASK, config_, search_, cancel, nullptr, planner,
                                                  tools_.tools(), [](const std::string&) {});
    const QString text = QString::fromStdString(notes);
    const qsizetype separators = 2 * pet::text::char_count(pet::chat::NOTES_SEPARATOR);
    EXPECT_EQ(pet::text::char_count(text), pet::chat::MAX_NOTES_CHARS + separators);
    EXPECT_EQ(text.count(pet::chat::NOTES_SEPARATOR), 2);
    EXPECT_TRUE(text.endsWith("ccc"));
    EXPECT_FALSE(text.contains("https://p.test/d"));
    EXPECT_EQ(tools_.calls().size(), 4u);  // the fourth read still ran, for the model
}

TEST_F(WebResearch, AFailedPlanningRequestLeavesTheAnswerToTheModel) {
    fake_.enqueue(pet::test::error_reply(400, "bad tools"));
    fake_.enqueue(pet::test::sse_answer({{"直接", ""}}));
    EXPECT_EQ(stream(ASK),
              (std::vector<std::string>{
                  "s:" + ASKING, "s:联网检索不可用（HTTP 400: bad tools），将直接回答", "t:直接"}));
    EXPECT_EQ(content_of(sent_messages(1), 0), "你是宠物  \n");

    // In a later round the notes gathered so far are used.
    fake_.enqueue(completion_reply({searching("c1", "天气")}));
    fake_.enqueue(pet::test::error_reply(500, "busy"));
    fake_.enqueue(pet::test::sse_answer({{"晴", ""}}));
    EXPECT_EQ(stream(ASK),
              (std::vector<std::string>{"s:" + ASKING, "s:🔍 正在搜索：天气",
                                        "s:\u3000找到 2 条结果", "s:" + GATHERED, "t:晴"}));
    EXPECT_NE(content_of(sent_messages(4), 0).find("【联网搜索结果】"), std::string::npos);
}

// The chat service's stop while the loop waits: on a search, then on a
// planning request.
class WebResearchStop : public WebResearch {
  protected:
    std::vector<std::string> lines;

    void record(ChatService& service) {
        QObject::connect(&service, &ChatService::delta, [this](const QString&, const QString& t) {
            lines.push_back("delta " + t.toStdString());
        });
        QObject::connect(&service, &ChatService::activity,
                         [this](const QString&, const QString&, const QString& t) {
                             lines.push_back("status " + t.toStdString());
                         });
        for (auto signal : {&ChatService::finished, &ChatService::error}) {
            QObject::connect(&service, signal, [this](const QString&, const QString& t) {
                lines.push_back("end " + t.toStdString());
            });
        }
        QObject::connect(&service, &ChatService::stopped,
                         [this](const QString&) { lines.push_back("stopped"); });
    }

    bool saw(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(WebResearchStop, AStopDuringASlowSearchEndsWithoutAnAnswer) {
    std::mutex gate;
    std::condition_variable opened;
    bool released = false;
    tools_.on_search = [&](const std::string&) {
        std::unique_lock<std::mutex> hold(gate);
        opened.wait(hold, [&] { return released; });
        return TWO_RESULTS;
    };
    fake_.enqueue(completion_reply({searching("c1", "慢"), searching("c2", "再搜")}));
    fake_.set_default_reply(pet::test::sse_answer({{"不该出现", ""}}));
    ChatService service(std::make_shared<const OpenAICompatibleProvider>(tools_.tools()));
    record(service);
    service.send(ASK, config_, std::string("s"));
    ASSERT_TRUE(
        pet::testing::process_events_until([&] { return saw("status 🔍 正在搜索：慢"); }, BOUND_MS));
    service.stop();
    {
        std::lock_guard<std::mutex> open(gate);
        released = true;
    }
    opened.notify_all();
    ASSERT_TRUE(pet::testing::process_events_until([&] { return saw("stopped"); }, BOUND_MS));
    EXPECT_TRUE(pet::testing::process_events_until([&] { return !service.has_running_workers(); },
                                                   BOUND_MS));
    EXPECT_EQ(lines.back(), "stopped");
    for (const std::string& line : lines) {
        EXPECT_NE(line.rfind("delta", 0), 0u) << line;
        EXPECT_NE(line.rfind("end", 0), 0u) << line;
    }
    EXPECT_EQ(tools_.calls(), std::vector<std::string>{"search:慢"});
    EXPECT_EQ(fake_.request_count(), 1u);  // no answer was asked for
}

TEST_F(WebResearchStop, AStopEndsTheEnginesOpenRequest) {
    // Both keyless engines on a loopback host that never answers.
    FakeChatProvider engine;
    engine.set_default_reply(pet::test::silent_reply());
    const pet::testing::ScopedEnv hosts(
        "KYV_PET_SEARCH_HOSTS", R"({"duckduckgo": ")" + engine.base_url() + R"(", "baidu": ")" +
                                    engine.base_url() + R"("})");
    search_.engine = "duckduckgo";
    config_.timeout = 20.0;
    fake_.enqueue(completion_reply({searching("c1", "慢"), searching("c2", "再搜")}));
    fake_.set_default_reply(pet::test::sse_answer({{"不该出现", ""}}));
    ChatService service;  // the real engines
    record(service);
    service.send(ASK, config_, std::string("s"));
    ASSERT_TRUE(engine.wait_for_requests(1));
    service.stop();
    ASSERT_TRUE(pet::testing::process_events_until([&] { return saw("stopped"); }, BOUND_MS));
    EXPECT_EQ(lines.back(), "stopped");
    for (const std::string& line : lines) {
        EXPECT_NE(line.rfind("delta", 0), 0u) << line;
    }
    EXPECT_EQ(fake_.request_count(), 1u);
    EXPECT_EQ(engine.request_count(), 1u);  // neither the fallback nor the second call ran
}

TEST_F(WebResearchStop, AStopDuringPlanningClosesItsRequest) {
    // The head and a first piece of the body, then nothing.
    pet::test::FakeReply stalled = completion_reply({});
    stalled.chunks.front().bytes.truncate(10);
    stalled.framing = pet::test::FakeReply::Framing::Close;
    stalled.end = pet::test::FakeReply::End::Stall;
    fake_.enqueue(stalled);
    ChatService service(std::make_shared<const OpenAICompatibleProvider>(tools_.tools()));
    record(service);
    service.send(ASK, config_, std::string("s"));
    ASSERT_TRUE(fake_.wait_for_requests(1));
    service.stop();
    ASSERT_TRUE(pet::testing::process_events_until([&] { return saw("stopped"); }, BOUND_MS));
    EXPECT_EQ(lines, (std::vector<std::string>{"status " + ASKING, "stopped"}));
    EXPECT_EQ(fake_.request_count(), 1u);
}

}  // namespace
