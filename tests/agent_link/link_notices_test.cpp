#include <gtest/gtest.h>

#include "pet/agent_link/failure_notices.h"
#include "pet/agent_link/model_access_alerts.h"
#include "tests/agent_link/recording_link_alerts.h"
#include "tests/support/fake_clock.h"

namespace pet::agent_link {
namespace {

using json::Json;
using testing::RecordingLinkAlerts;

class ModelAccessAlertsTest : public ::testing::Test {
  protected:
    RecordingLinkAlerts alerts;
    pet::testing::FakeClock clock;
    ModelAccessAlerts model_access{alerts, pet::testing::fallback_say(), clock.fn()};
};

TEST_F(ModelAccessAlertsTest, ReportsOfOneSessionMergeIntoOneCountingAlert) {
    std::vector<QString> texts;
    std::optional<ModelAccessAlerts::Shown> last;
    for (int i = 0; i < 3; ++i) {
        last = model_access.on_record("kyv", Json{{"sessionId", "s"}, {"errorCode", "429"}});
        ASSERT_TRUE(last);
        texts.push_back(alerts.current("model-access:s")->text);
        if (i < 2) {
            clock.advance(3.0);
        }
    }
    EXPECT_EQ(texts, (std::vector<QString>{"KYV 模型访问失败，本次请求未完成；请稍后重试。",
                                           "KYV 模型访问失败，已连续 2 次；请稍后重试。",
                                           "KYV 模型访问失败，已连续 3 次；请稍后重试。"}));
    EXPECT_EQ(alerts.on_screen.size(), 1u);
    const AlertSpec& alert = *alerts.current("model-access:s");
    EXPECT_EQ(alert.button, "知道了");
    EXPECT_EQ(alert.priority, 1);
    EXPECT_EQ(alert.alert_type, "model_access");
    EXPECT_EQ(alert.metadata, (Json{{"sessionId", "s"}}));
    // 15 s after the last report (the first was 6 s earlier).
    EXPECT_DOUBLE_EQ(last->dismiss_after_s, 15.0);

    model_access.dismiss("s");
    EXPECT_FALSE(alerts.showing("model-access:s"));
    EXPECT_FALSE(model_access.active("s"));
}

TEST_F(ModelAccessAlertsTest, ReportsKeepTheAlertAtMost30SecondsAfterTheFirst) {
    for (int i = 0; i < 5; ++i) {
        model_access.on_record("kyv", Json{{"sessionId", "s"}});
        clock.advance(7.0);
    }
    clock.advance(-7.0);  // at the fifth report, 28 s after the first
    EXPECT_NEAR(*model_access.dismiss_delay_s("s"), 2.0, 1e-9);
    clock.advance(1.9);
    EXPECT_NEAR(*model_access.dismiss_delay_s("s"), 0.2, 1e-9) << "never shorter than 0.2 s";
}

TEST_F(ModelAccessAlertsTest, CountsFromTheRecordOrTheRetryStreak) {
    model_access.on_record("kyv", Json{{"sessionId", "a"}, {"consecutiveRetryCount", 5}});
    EXPECT_EQ(alerts.current("model-access:a")->text,
              "KYV 模型访问失败，已连续 5 次；请稍后重试。");

    model_access.note_streak("kyv", "b", 4);
    model_access.on_record("kyv", Json{{"sessionId", "b"}});
    EXPECT_EQ(alerts.current("model-access:b")->text,
              "KYV 模型访问失败，已连续 4 次；请稍后重试。");

    model_access.on_record("kyv", Json{{"sessionId", "c"}, {"consecutiveRetryCount", "lots"}});
    EXPECT_EQ(alerts.current("model-access:c")->text,
              "KYV 模型访问失败，本次请求未完成；请稍后重试。");

    // A gap beyond 8 s starts a new alert from one.
    clock.advance(9.0);
    model_access.on_record("kyv", Json{{"sessionId", "c"}});
    EXPECT_EQ(alerts.current("model-access:c")->text,
              "KYV 模型访问失败，本次请求未完成；请稍后重试。");
}

TEST_F(ModelAccessAlertsTest, ReportsWithoutSessionEachGetTheirOwnBoundedAlert) {
    const auto first = model_access.on_record("kyv", Json::object());
    const auto second = model_access.on_record("kyv", Json::object());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->key, second->key);
    EXPECT_EQ(alerts.on_screen.size(), 2u);

    for (std::size_t i = 0; i < ModelAccessAlerts::LRU_MAX; ++i) {
        model_access.on_record("kyv", Json::object());
    }
    EXPECT_FALSE(model_access.active(first->key));
    EXPECT_FALSE(model_access.active(second->key));
    EXPECT_EQ(alerts.on_screen.size(), ModelAccessAlerts::LRU_MAX);
}

TEST_F(ModelAccessAlertsTest, StreaksAreBoundedAndClearedWithTheAlerts) {
    for (std::size_t i = 0; i <= ModelAccessAlerts::LRU_MAX; ++i) {
        model_access.note_streak("kyv", QString::number(i), 2);
    }
    EXPECT_EQ(model_access.streak("kyv", "0"), std::nullopt);
    EXPECT_EQ(model_access.streak("kyv", "1"), 2);

    model_access.on_record("kyv", Json{{"sessionId", "s"}});
    model_access.clear();
    EXPECT_TRUE(alerts.on_screen.empty());
    EXPECT_EQ(model_access.streak("kyv", "1"), std::nullopt);
}

TEST(FailureNoticesTest, FailureTexts) {
    struct Case {
        const char* name;
        Json payload;
        const char* text;
    };
    const Case cases[] = {
        {"retry wins over tool",
         {{"retryExhausted", true}, {"failureType", "tool_failed"}},
         "Claude Code 本轮运行失败——模型请求多次重试后仍未成功，需要检查或重新运行"},
        {"retry by type",
         {{"failureType", "model_retry_exhausted"}},
         "Claude Code 本轮运行失败——模型请求多次重试后仍未成功，需要检查或重新运行"},
        {"tool",
         {{"failureType", "tool_failed"}},
         "Claude Code 本轮运行失败——工具执行最终失败，需要检查或重新运行"},
        {"generic", Json::object(), "Claude Code 本轮运行失败，需要检查或重新运行"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto alert = execution_failure_alert(pet::testing::fallback_say(), "claude",
                                                   "Claude Code", c.payload, Json::object(), false);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text, QString::fromUtf8(c.text));
        EXPECT_EQ(alert->alert_type, "execution/failed");
        EXPECT_EQ(alert->priority, 1);
        EXPECT_EQ(alert->duration_ms, 6000);
        EXPECT_FALSE(alert->sticky);
    }
}

TEST(FailureNoticesTest, ARateLimitFailureUnderItsModelAccessAlertShowsNothing) {
    const LinkSay say = pet::testing::fallback_say();
    for (const Json& payload : {Json{{"errorCode", " 429 "}}, Json{{"errorCode", "rate_limit"}},
                                Json{{"errorText", "Rate Limit reached"}}}) {
        SCOPED_TRACE(payload.dump());
        EXPECT_FALSE(execution_failure_alert(say, "kyv", "KYV", payload, Json::object(), true));
        EXPECT_TRUE(execution_failure_alert(say, "kyv", "KYV", payload, Json::object(), false));
    }
    EXPECT_TRUE(execution_failure_alert(say, "kyv", "KYV", Json{{"retryExhausted", true}},
                                        Json::object(), true));
}

TEST(FailureNoticesTest, FailAnimationFollowsTheKeywordOrder) {
    EXPECT_EQ(pick_fail_anim({"走路", "委屈巴巴", "头晕"}), "头晕");
    EXPECT_EQ(pick_fail_anim({"走路", "睡觉"}), std::nullopt);
}

TEST(FailureNoticesTest, AiServiceErrorsRepeatOnlyAfterTheGuard) {
    RecordingLinkAlerts alerts;
    pet::testing::FakeClock clock;
    LlmErrorAlerts errors{alerts, pet::testing::fallback_say(), clock.fn()};
    EXPECT_EQ(errors.on_record("kyv", Json{{"sessionId", "s"}, {"errorCode", "500"}}), "s");
    ASSERT_EQ(alerts.shown.size(), 1u);
    const AlertSpec& alert = alerts.shown.front();
    EXPECT_EQ(alert.text, "AI 服务错误（500）：AI 服务不可用");
    EXPECT_EQ(alert.id, "llm-error:s");
    EXPECT_EQ(alert.button, "知道了");
    EXPECT_EQ(alert.metadata,
              (Json{{"sessionId", "s"}, {"errorCode", "500"}, {"errorKind", "api"}}));
    clock.advance(5.0);
    EXPECT_FALSE(errors.on_record("kyv", Json{{"sessionId", "s"}}));
    clock.advance(5.0);
    EXPECT_TRUE(errors.on_record("kyv", Json{{"sessionId", "s"}}));
    EXPECT_EQ(alerts.shown.size(), 2u);
    errors.dismiss("s");
    EXPECT_FALSE(alerts.showing("llm-error:s"));
    EXPECT_EQ(errors.on_record("kyv", Json::object()), "kyv") << "no session: the agent's key";
}

TEST(FailureNoticesTest, UnknownBridgeEventsNoticeOncePerAgentEveryTenMinutes) {
    pet::testing::FakeClock clock;
    UnknownBridgeNotices notices{clock.fn()};
    const LinkSay say = pet::testing::fallback_say();
    EXPECT_EQ(notices.on_record(say, "kyv", "KYV", Json{{"event", " foo/bar "}}),
              "检测到未知的桥接事件（foo/bar），当前桌宠不认识它——可能是 bridge "
              "版本过旧，请更新或重装 bridge 插件");
    clock.advance(599.0);
    EXPECT_FALSE(notices.on_record(say, "kyv", "KYV", Json{{"event", "x"}}));
    clock.advance(1.0);
    EXPECT_TRUE(notices.on_record(say, "kyv", "KYV", Json{{"event", "x"}}));
}

}  // namespace
}  // namespace pet::agent_link
