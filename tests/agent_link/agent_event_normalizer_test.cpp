#include "pet/agent_link/agent_event_normalizer.h"

#include <gtest/gtest.h>

namespace {

using namespace pet::agent_event_normalizer;

SemanticEventPtr normalize(const Json& record) {
    return normalize_event(record, "src", "src");
}

// A copy: the event normalized in the same expression is gone by the next
// statement.
template <typename Event>
Event as(const SemanticEventPtr& event) {
    const auto* typed = dynamic_cast<const Event*>(event.get());
    EXPECT_NE(typed, nullptr);
    return typed ? *typed : Event{};
}

TEST(NormalizeEvent, RuleTableChoosesTheKind) {
    struct Case {
        Json record;
        std::optional<SemanticKind> kind;
        std::string event;
    };
    const Case cases[] = {
        {{{"event", "AgentStatus"}}, SemanticKind::Lifecycle, "agent/status"},
        {{{"event", "agent/status"}}, SemanticKind::Lifecycle, "agent/status"},
        {{{"event", "TURN/END"}}, SemanticKind::Lifecycle, "turn/end"},
        {{{"event", "agentstatus"}}, std::nullopt, ""},
        {{{"event", "assistant/chunk"}}, SemanticKind::Reasoning, "assistant/chunk"},
        {{{"event", "tool/call"}, {"toolName", "Bash"}}, SemanticKind::Action, "tool/call"},
        {{{"event", "tool/call"}, {"tool", "grep"}}, SemanticKind::ToolCall, "tool/call"},
        {{{"event", "exec_command_begin"}}, SemanticKind::ToolCall, "exec_command_begin"},
        {{{"event", "command/run"}, {"tool", "grep"}}, SemanticKind::Action, "command/run"},
        {{{"event", "tool/call"}, {"tool", "mystery"}}, SemanticKind::ToolCall, "tool/call"},
        {{{"event", "tool/result"}, {"ok", "error"}}, SemanticKind::ToolResult, "tool/result"},
        {{{"event", "tool/result"}, {"ok", 0}}, SemanticKind::ToolResult, "tool/result"},
        {{{"event", "tool/result"}}, SemanticKind::Evidence, "tool/result"},
        {{{"event", "tool/result"}, {"ok", "0"}}, SemanticKind::Evidence, "tool/result"},
        {{{"event", "llm/retry"}}, SemanticKind::Retry, "llm/retry"},
        {{{"event", "LLM_ERROR"}}, SemanticKind::Error, "llm_error"},
        {{{"event", "approval/resolved"}}, SemanticKind::InteractionResolved, "approval/resolved"},
        {{{"event", "interaction/resolved"}},
         SemanticKind::InteractionResolved,
         "interaction/resolved"},
        {{{"event", "approval/requested"}}, SemanticKind::Approval, "approval/requested"},
        {{{"event", "question/requested"}}, SemanticKind::Question, "question/requested"},
        {{{"event", "user_action"}, {"action", "click"}}, SemanticKind::UserAction, "user_action"},
        {{{"event", "something/else"}}, std::nullopt, ""},
        {{{"event", ""}}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.dump());
        const SemanticEventPtr event = normalize(c.record);
        if (!c.kind) {
            EXPECT_EQ(event, nullptr);
            continue;
        }
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->semantic_kind(), *c.kind);
        EXPECT_EQ(event->event, c.event);
        EXPECT_EQ(event->source, "src");
    }
}

TEST(NormalizeEvent, FieldsOfEachKind) {
    const auto& action = as<ActionEvent>(normalize({{"event", "tool/call"}, {"toolName", "Bash"}}));
    EXPECT_EQ(action.action_class, "ACTION");
    EXPECT_EQ(action.tool, "Bash");
    EXPECT_EQ(as<ToolCallEvent>(normalize({{"event", "tool/call"}, {"tool", "grep"}})).action_class,
              "EXPLORATION");
    EXPECT_EQ(as<ToolCallEvent>(normalize({{"event", "exec_command_begin"}})).action_class,
              "EXPLORATION");
    EXPECT_EQ(as<ToolCallEvent>(normalize({{"event", "tool/call"}, {"tool", "x"}})).action_class,
              "OTHER");
    const auto& call = as<ToolCallEvent>(
        normalize({{"event", "tool/call"}, {"tool", "read"}, {"filePath", std::string(400, 'p')}}));
    EXPECT_EQ(call.target.size(), 300u);

    const auto& failed = as<ToolResultEvent>(
        normalize({{"event", "tool/result"}, {"ok", "error"}, {"toolName", "t"}, {"path", "p"}}));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.tool, "t");
    EXPECT_EQ(failed.target, "p");
    EXPECT_EQ(as<EvidenceEvent>(normalize({{"event", "tool/result"}})).status, "new");

    const auto& retry = as<RetryEvent>(normalize({{"event", "llm/retry"},
                                                  {"failure", {{"code", 429}}},
                                                  {"errorMessage", "slow down"},
                                                  {"retry", 2}}));
    EXPECT_EQ(retry.code, "429");
    EXPECT_EQ(retry.message, "slow down");
    EXPECT_EQ(retry.retry, Json(2));

    const auto& error =
        as<ErrorEvent>(normalize({{"event", "error"}, {"code", "E9"}, {"errorMessage", "boom"}}));
    EXPECT_EQ(error.code, "E9");
    EXPECT_EQ(error.message, "boom");

    const auto& reasoning =
        as<ReasoningEvent>(normalize({{"event", "reasoning"}, {"text", "hm"}, {"delta", nullptr}}));
    EXPECT_EQ(reasoning.summary, "hm");
    EXPECT_TRUE(reasoning.delta);
}

TEST(NormalizeEvent, ResolutionsCarryOutcomesAndIdentities) {
    const auto& approval =
        as<InteractionResolvedEvent>(normalize({{"event", "approval/resolved"}}));
    EXPECT_EQ(approval.kind, "approval");
    EXPECT_EQ(approval.outcome, "approved");
    EXPECT_EQ(as<InteractionResolvedEvent>(normalize({{"event", "question/resolved"}})).outcome,
              "answered");
    EXPECT_EQ(as<ApprovalEvent>(normalize({{"event", "approval/requested"}})).status, "requested");

    // Parsing lifts a top-level callId out of the payload; the resolution
    // still carries it.
    const auto& lifted = as<InteractionResolvedEvent>(normalize({{"event", "approval/decided"},
                                                                 {"callId", "c7"},
                                                                 {"requestId", "r7"},
                                                                 {"rpcId", "p7"},
                                                                 {"decision", "denied"}}));
    EXPECT_EQ(lifted.call_id, "c7");
    EXPECT_EQ(lifted.request_id, "r7");
    EXPECT_EQ(lifted.rpc_id, "p7");
    EXPECT_EQ(lifted.outcome, "denied");

    const auto& by_user = as<InteractionResolvedEvent>(
        normalize({{"event", "user_action"}, {"action", "question_resolved"}}));
    EXPECT_EQ(by_user.kind, "question");
    EXPECT_EQ(by_user.outcome, "");
    EXPECT_EQ(as<UserActionEvent>(normalize({{"event", "user_action"}, {"action", "poke"}})).action,
              "poke");

    EXPECT_THROW(normalize({{"schema", "agent-event/v2"}, {"event", "error"}}),
                 std::invalid_argument);
}

}  // namespace
