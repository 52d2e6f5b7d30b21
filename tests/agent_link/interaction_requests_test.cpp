#include "pet/agent_link/interaction_requests.h"

#include <gtest/gtest.h>

#include "tests/agent_link/recording_link_alerts.h"

namespace pet::agent_link {
namespace {

using json::Json;

RequestContext kyv_context(LinkSay say = pet::testing::fallback_say()) {
    RequestContext context;
    context.agent = "kyv";
    context.name = "KYV";
    context.owner = QStringLiteral("inst:1");
    context.say = std::move(say);
    context.tool_label = [](const QString& tool) -> std::optional<QString> {
        if (tool == "bash") {
            return QStringLiteral("正在跑命令");
        }
        return std::nullopt;
    };
    return context;
}

TEST(InteractionRequestsTest, ApprovalTexts) {
    struct Case {
        const char* name;
        Json payload;
        const char* text;
    };
    const Case cases[] = {
        {"labelled tool",
         {{"rpcId", "1"}, {"toolName", "Bash"}},
         "KYV 在请求审批：正在跑命令，请到 KYV 界面处理～"},
        {"record's own label loses",
         {{"rpcId", "1"}, {"tool", " bash "}, {"label", "删库"}},
         "KYV 在请求审批：正在跑命令，请到 KYV 界面处理～"},
        {"tool without label",
         {{"callId", "1"}, {"toolName", "frobnicate"}},
         "KYV 有审批等你决定（frobnicate），请到 KYV 界面处理～"},
        {"no tool", {{"requestId", "1"}}, "KYV 有审批等你决定，请到 KYV 界面处理～"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = approval_request(kyv_context(), c.payload);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->text, QString::fromUtf8(c.text));
        EXPECT_EQ(request->kind, InteractionKind::Approval);
        EXPECT_EQ(request->owner, QStringLiteral("inst:1"));
    }
}

TEST(InteractionRequestsTest, TheToolLabelReachesACustomPhraseOverTheRecordsLabel) {
    Json seen;
    const auto request = approval_request(
        kyv_context(
            [&seen](std::string_view, const QString& fallback, const QString&, const Json& values) {
                seen = values;
                return fallback;
            }),
        Json{{"rpcId", "1"}, {"toolName", "bash"}, {"label", "删库"}, {"sessionId", "s"}});
    ASSERT_TRUE(request);
    EXPECT_EQ(seen["label"], "正在跑命令");
    EXPECT_EQ(seen["toolName"], "bash");
    EXPECT_EQ(request->session, "s");
    EXPECT_EQ(request->ids.rpc_id, "1");
}

TEST(InteractionRequestsTest, RequestsWithoutIdentityAreDropped) {
    EXPECT_FALSE(approval_request(kyv_context(), Json{{"toolName", "bash"}, {"sessionId", "s"}}));
    EXPECT_FALSE(approval_request(kyv_context(), Json::array()));
    // Questions are closed by rpc or call id only.
    EXPECT_FALSE(question_request(kyv_context(), Json{{"requestId", "r"}}));
    EXPECT_FALSE(zuzazo_request(kyv_context(), Json{{"name", "x"}}));
}

TEST(InteractionRequestsTest, QuestionTexts) {
    const Json two_labels = Json::array(
        {{{"question", "用哪个库？"}, {"options", {{{"label", "Qt"}}, {{"label", "GTK"}}}}}});
    const Json multi = Json::array({{{"question", "选哪些？"},
                                     {"header", "范围"},
                                     {"multiSelect", true},
                                     {"options", {"a", "", "b"}}}});
    const Json multi_no_labels = Json::array({{{"question", "选哪些？"}, {"multiSelect", true}}});
    const Json free_text = Json::array({{{"question", "叫什么名字？"}}});
    const Json many_with_options = Json::array({{{"options", {"a"}}}, {{"options", {"b"}}}});
    const Json many_mixed = Json::array({{{"options", {"a"}}}, {{"question", "说说看"}}});
    struct Case {
        const char* name;
        Json questions;
        const char* text;
    };
    const Case cases[] = {
        {"none", Json::array(), "会话 · KYV 在等你回答一个问题，快去看一下～"},
        {"labels inline", two_labels, "KYV 在问你：用哪个库？（Qt / GTK）请到 KYV 界面选择～"},
        {"header, text options, empty skipped, multi", multi,
         "KYV 在问你：范围：选哪些？（a / b）（可多选）请到 KYV 界面选择～"},
        {"multi without labels", multi_no_labels,
         "KYV 在问你：选哪些？（可多选）请到 KYV 界面选择～"},
        {"free text", free_text,
         "KYV 在问你：叫什么名字？，需要你输入，请到 KYV 界面输入文本回答～"},
        {"not an object", Json::array({42}),
         "KYV 在问你：（问题），需要你输入，请到 KYV 界面输入文本回答～"},
        {"many with options", many_with_options, "会话 · KYV 有 2 个问题等你回答，快去看一下～"},
        {"many with free text", many_mixed,
         "会话 · KYV 有 2 个问题等你回答（含文本输入，请到 KYV 界面输入文本回答）～"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(question_text(pet::testing::fallback_say(), "kyv", "KYV", c.questions,
                                QStringLiteral("会话 · "), Json::object()),
                  QString::fromUtf8(c.text));
    }
}

TEST(InteractionRequestsTest, CustomPhrasesKeepTheWayToAnswerOnce) {
    const LinkSay custom = [](std::string_view key, const QString&, const QString& agent,
                              const Json& values) {
        EXPECT_EQ(agent, "kyv");
        if (key == "question.one") {
            return QStringLiteral("有人问：") +
                   QString::fromStdString(values["body"].get<std::string>());
        }
        return QStringLiteral("一堆问题，请到 KYV 界面输入文本回答");
    };
    EXPECT_EQ(question_text(custom, "kyv", "KYV", Json::array({{{"question", "几点？"}}}), {},
                            Json::object()),
              "有人问：几点？（请到 KYV 界面输入文本回答）");
    EXPECT_EQ(
        question_text(custom, "kyv", "KYV", Json::array({{{"question", "a"}}, {{"question", "b"}}}),
                      {}, Json::object()),
        "一堆问题，请到 KYV 界面输入文本回答");
}

TEST(InteractionRequestsTest, RunRequestTakesTheNestedPayloadsFields) {
    const auto request = zuzazo_request(kyv_context(), Json{{"event", "zuzazo/request-run"},
                                                            {"name", "外层"},
                                                            {"agentId", "agent-7"},
                                                            {"payload",
                                                             {{"requestId", "z9"},
                                                              {"name", "部署插件"},
                                                              {"purpose", "发布到生产"},
                                                              {"sessionId", nullptr}}}});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, InteractionKind::Zuzazo);
    EXPECT_EQ(request->text, "部署插件 请求运行：发布到生产");
    EXPECT_EQ(request->ids.request_id, "z9");
    EXPECT_EQ(request->session, "agent-7");

    const auto plain = zuzazo_request(kyv_context(), Json{{"requestId", "z1"}, {"sessionId", "s"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text, "Zuzazo 插件 请求运行：需要你的确认");
    EXPECT_EQ(plain->session, "s");
}

TEST(InteractionRequestsTest, SessionPrefixOnlyForNamedSessions) {
    EXPECT_EQ(session_prefix("abcdef123456", "项目 · 修复"), "项目 · 修复 · ");
    EXPECT_EQ(session_prefix("abcdef123456", "KYV · abcdef12"), "");
    EXPECT_EQ(session_prefix("", "项目"), "");
}

}  // namespace
}  // namespace pet::agent_link
