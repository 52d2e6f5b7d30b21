#include "pet/agent_link/line_state_mappers.h"

#include <gtest/gtest.h>

#include "pet/agent_link/event_identity_ledger.h"
#include "pet/agent_link/writer_ownership.h"
#include "tests/support/fake_clock.h"

namespace {

using pet::json::Json;
using namespace pet::agent_link;

TEST(LineStateMappers, EventNamesAndExplicitStates) {
    struct Case {
        const char* event;
        const char* explicit_state;
        const char* expected;
    };
    const Case cases[] = {
        {"Stop", "", "attention"},     {"Stop", "working", "working"},
        {"Stop", "busy", "attention"}, {"stop", "", ""},
        {"Unknown", "", ""},           {"PreToolUse", "", "working"},
        {"StopFailure", "", "error"},  {"", "sleeping", "sleeping"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.event) + "/" + c.explicit_state);
        EXPECT_EQ(normalize_event_state(c.event, c.explicit_state), c.expected);
    }
}

TEST(LineStateMappers, CursorTranscriptLines) {
    const Json tool_use = {
        {"role", "Assistant"},
        {"message",
         {{"content",
           Json::array({{{"type", "text"}}, {{"type", "tool_use"}, {"name", " Edit "}}})}}}};
    struct Case {
        const char* name;
        Json line;
        const char* state;
        const char* tool;
    };
    const Case cases[] = {
        {"user", {{"role", "user"}}, "thinking", ""},
        {"assistant with a tool", tool_use, "working", "Edit"},
        {"assistant without one",
         {{"role", "assistant"}, {"message", {{"content", "hi"}}}},
         "idle",
         ""},
        {"message as the block list",
         {{"role", "assistant"}, {"message", Json::array({{{"type", "tool_use"}, {"name", "x"}}})}},
         "working",
         "x"},
        {"invalid state wins over type", {{"state", "busy"}, {"type", "Stop"}}, "", ""},
        {"valid state", {{"state", "idle"}, {"role", "user"}}, "idle", ""},
        {"other role by type", {{"role", "system"}, {"type", "Stop"}}, "attention", ""},
        {"other role by event", {{"event", "SessionStart"}}, "idle", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cursor_line_state(c.line), c.state);
        EXPECT_EQ(cursor_line_tool(c.line), c.tool);
    }
}

TEST(LineStateMappers, OpenCodeRows) {
    struct Case {
        const char* type;
        Json data;
        const char* state;
        const char* tool;
    };
    const Case cases[] = {
        {"message.updated", R"({"info":{"role":"user"}})", "thinking", ""},
        {"message.updated", R"({"info":{"role":"assistant"}})", "", ""},
        {"message.part.updated", R"({"part":{"type":"step-start"}})", "working", ""},
        {"message.part.updated", R"({"part":{"type":"reasoning"}})", "thinking", ""},
        {"message.part.updated", R"({"part":{"type":"step-finish","reason":"tool-calls"}})", "",
         ""},
        {"message.part.updated", R"({"part":{"type":"step-finish","reason":"stop"}})", "idle", ""},
        {"message.part.updated", R"({"part":{"type":"tool","tool":" bash "}})", "", "bash"},
        {"message.part.updated", "not json", "", ""},
        {"session.created", 5, "idle", ""},
        {"session.deleted", "{}", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data.dump());
        EXPECT_EQ(opencode_event_state(c.type, c.data), c.state);
        EXPECT_EQ(opencode_event_tool(c.type, c.data), c.tool);
    }
}

TEST(LineStateMappers, RunRequestsNeedTheBooleanTrue) {
    struct Case {
        Json record;
        bool expected;
    };
    const Case cases[] = {
        {{{"requiresApproval", true}}, true},
        {{{"payload", {{"requiresApproval", false}}}, {"requiresApproval", true}}, false},
        {{{"payload", {{"requiresApproval", true}}}}, true},
        {{{"requiresApproval", "true"}}, false},
        {{{"requiresApproval", 1}}, false},
        {{{"payload", "x"}, {"requiresApproval", true}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.dump());
        EXPECT_EQ(zuzazo_requires_approval(c.record), c.expected);
    }
}

TEST(WriterOwnership, OwnersFromBootIdentityOrCursor) {
    const ReadCursor cursor{"/b/kyv-1.jsonl", {8, 42}, 10};
    EXPECT_EQ(record_owner(Json{{"inst", "  u-1  "}}, cursor), "inst:u-1");
    EXPECT_EQ(record_owner(Json{{"inst", "  "}}, cursor), "file:/b/kyv-1.jsonl:(8, 42)");
    EXPECT_EQ(record_owner(Json{{"x", 1}}), std::nullopt);
    EXPECT_EQ(record_owner(Json("text"), cursor), "file:/b/kyv-1.jsonl:(8, 42)");
}

TEST(WriterOwnership, EvictionSparesActiveWriters) {
    OwnerFiles owners;
    for (int i = 0; i < 66; ++i) {
        owners.emplace_back("o" + std::to_string(i), "f" + std::to_string(i));
    }
    OwnerFiles some = owners;
    const auto evicted = evict_inactive_owner_files(some, {"o0", "o1"}, 64);
    EXPECT_EQ(evicted, (std::vector<std::string>{"o2", "o3"}));
    EXPECT_EQ(some.size(), 64u);
    EXPECT_EQ(some.front().first, "o0");

    std::set<std::string> everyone;
    for (const auto& [owner, file] : owners) {
        everyone.insert(owner);
    }
    OwnerFiles all = owners;
    EXPECT_TRUE(evict_inactive_owner_files(all, everyone, 64).empty());
    EXPECT_EQ(all.size(), 66u);
    OwnerFiles few(owners.begin(), owners.begin() + 10);
    EXPECT_TRUE(evict_inactive_owner_files(few, {}, 64).empty());
}

TEST(EventIdentityLedger, DuplicatesWithinTheTimeToLiveAndTheBound) {
    pet::testing::FakeClock clock;
    EventIdentityLedger ledger(512, 900.0, clock.fn());
    EXPECT_FALSE(ledger.note("a"));
    clock.advance(899.0);
    EXPECT_TRUE(ledger.note("a"));  // not refreshed by this
    clock.advance(1.0);
    EXPECT_FALSE(ledger.note("a"));
    EXPECT_TRUE(ledger.note("a"));

    ledger.clear();
    EXPECT_EQ(ledger.size(), 0u);
    for (int i = 0; i < 513; ++i) {
        EXPECT_FALSE(ledger.note("k" + std::to_string(i)));
    }
    EXPECT_EQ(ledger.size(), 512u);
    EXPECT_TRUE(ledger.note("k512"));
    EXPECT_TRUE(ledger.note("k1"));
    EXPECT_FALSE(ledger.note("k0"));  // the oldest went first
}

}  // namespace
