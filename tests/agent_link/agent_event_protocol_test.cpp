#include "pet/agent_link/agent_event_protocol.h"

#include <chrono>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/captured_log.h"

namespace {

using pet::agent_event_protocol::AgentEvent;
using pet::agent_event_protocol::bounded_data;
using pet::agent_event_protocol::encoded_size;
using pet::agent_event_protocol::EventPayloadTooLarge;
using pet::agent_event_protocol::Json;
using pet::agent_event_protocol::parse_agent_event;

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Wraps `leaf` in `levels` content objects: the leaf's key then sits at
// depth levels + 1 of the payload.
Json nested(int levels, const std::string& key, const Json& leaf) {
    Json inner = {{key, leaf}};
    for (int i = 0; i < levels; ++i) {
        inner = Json{{"c" + std::to_string(i), inner}};
    }
    return inner;
}

TEST(AgentEventRecord, FieldsAreLiftedFromTheirSpellings) {
    struct Case {
        const char* name;
        Json record;
        std::string source;
        std::string agent_name;
        std::string event;
    };
    const Case cases[] = {
        {"source from agent, name from hint", {{"agent", "cc"}, {"event", "x"}}, "cc", "hint", "x"},
        {"empty agentName falls back to the source, not the hint",
         {{"source", "s"}, {"agentName", ""}, {"type", "t"}},
         "s",
         "s",
         "t"},
        {"null keys count as absent",
         {{"source", nullptr}, {"agent", "a"}, {"agentName", nullptr}, {"agent_name", "n"}},
         "a",
         "n",
         ""},
        {"state without event names the event",
         {{"state", "working"}},
         "src",
         "hint",
         "AgentStatus"},
        {"empty source takes the hint", {{"source", ""}, {"event", "e"}}, "src", "hint", "e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AgentEvent event = parse_agent_event(c.record, "src", "hint");
        EXPECT_EQ(event.schema, "agent-event/v1");
        EXPECT_EQ(event.source, c.source);
        EXPECT_EQ(event.agent_name, c.agent_name);
        EXPECT_EQ(event.event, c.event);
    }
    const AgentEvent with_state = parse_agent_event(Json{{"state", "working"}}, "src");
    EXPECT_EQ(with_state.data, (Json{{"state", "working"}}));
    EXPECT_EQ(parse_agent_event(Json{{"x", 1}}, "", "").agent_name, "");
}

TEST(AgentEventRecord, SchemaIsCheckedAndUnknownOnesRejected) {
    EXPECT_EQ(parse_agent_event(Json{{"schema", ""}}).schema, "agent-event/v1");
    EXPECT_EQ(parse_agent_event(Json{{"schema", false}}).schema, "agent-event/v1");
    pet::testing::CapturedLog log;
    try {
        parse_agent_event(Json{{"schema", "agent-event/v2"}});
        FAIL() << "accepted";
    } catch (const EventPayloadTooLarge&) {
        FAIL() << "wrong error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "unsupported agent event schema: agent-event/v2");
    }
    EXPECT_EQ(log.count_containing("未知 Agent 事件 schema 版本，已拒收: agent-event/v2"), 1);
}

TEST(AgentEventRecord, PayloadEnvelopeTimeAndIdentities) {
    const Json record = {
        {"ts", "12.5"},       {"sessionId", "s1"}, {"callId", "c1"},
        {"request_id", "r1"}, {"turn", "3"},       {"event", "tool/call"},
        {"tool", "bash"},     {"data", "text"},    {"projectName", Json{{"a", 1}}}};
    const AgentEvent event = parse_agent_event(record, "src");
    EXPECT_DOUBLE_EQ(event.timestamp, 12.5);
    EXPECT_EQ(event.session_id, "s1");
    EXPECT_EQ(event.call_id, "c1");
    EXPECT_EQ(event.request_id, "r1");
    EXPECT_EQ(event.turn, Json("3"));
    EXPECT_TRUE(event.step.is_null());
    // A non-text value for a text field is its compact JSON text.
    EXPECT_EQ(event.project_name, R"({"a":1})");
    // A non-object data is one of the payload keys beside the others.
    EXPECT_EQ(event.data, (Json{{"tool", "bash"}, {"data", "text"}}));

    const Json with_object = {{"event", "x"}, {"other", 1}, {"data", {{"inner", 2}}}};
    EXPECT_EQ(parse_agent_event(with_object).data, (Json{{"inner", 2}}));

    const double before = now_seconds();
    EXPECT_GE(parse_agent_event(Json{{"ts", "soon"}}).timestamp, before);
    EXPECT_GE(parse_agent_event(Json::array({1, 2})).timestamp, before);
    EXPECT_EQ(parse_agent_event(Json("text"), "src").source, "src");
}

TEST(BoundedData, ContentIsCutWhileSemanticValuesStayWhole) {
    const std::string long_text(5000, 'x');
    const std::string long_key(300, 'k');

    Json many = Json::object();
    for (int i = 0; i < 200; ++i) {
        many["k" + std::to_string(i)] = i;
    }
    many["ok"] = false;
    const Json kept_many = bounded_data(many);
    EXPECT_EQ(kept_many.size(), 129u);
    EXPECT_TRUE(kept_many.contains("k127"));
    EXPECT_FALSE(kept_many.contains("k128"));
    EXPECT_EQ(kept_many["ok"], false);

    const Json texts = bounded_data(Json{{"note", long_text}, {"errorMessage", long_text}});
    EXPECT_EQ(texts["note"].get<std::string>().size(), 2000u);
    EXPECT_EQ(texts["errorMessage"], long_text);

    // Code points, not bytes.
    std::string chinese;
    for (int i = 0; i < 2100; ++i) {
        chinese += "字";
    }
    EXPECT_EQ(bounded_data(Json{{"note", chinese}})["note"].get<std::string>().size(), 2000u * 3);

    const Json keys = bounded_data(Json{{long_key, 1}, {"failure", {{long_key, 2}}}});
    EXPECT_TRUE(keys.contains(long_key.substr(0, 120)));
    EXPECT_TRUE(keys["failure"].contains(long_key));

    for (const Json& not_object : {Json::array({1}), Json("text"), Json()}) {
        EXPECT_EQ(bounded_data(not_object), Json::object());
    }
}

TEST(BoundedData, DepthRulesOfContentAndSemanticSides) {
    struct Case {
        const char* name;
        Json payload;
        Json expected;
    };
    const Case cases[] = {
        // An ok at depth 6 sits in a content object at depth 5: kept.
        {"ok at depth 6", nested(5, "ok", true), nested(5, "ok", true)},
        // An ok at depth 7 goes with its content parent at depth 6.
        {"ok at depth 7", nested(6, "ok", true),
         [] {
             Json cut = nested(6, "ok", true);
             cut[Json::json_pointer("/c5/c4/c3/c2/c1/c0")] = "[truncated]";
             return cut;
         }()},
        {"content at depth 6", nested(5, "note", Json::array({1})),
         nested(5, "note", "[truncated]")},
        {"semantic object deep inside stays whole", nested(2, "failure", nested(8, "x", 1)),
         nested(2, "failure", nested(8, "x", 1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bounded_data(c.payload), c.expected);
    }
    EXPECT_THROW(bounded_data(Json{{"failure", nested(12, "x", 1)}}), EventPayloadTooLarge);
    EXPECT_NO_THROW(bounded_data(Json{{"failure", nested(10, "x", 1)}}));
}

TEST(BoundedData, BudgetStagesShortenContentOrRefuse) {
    const std::string big(20000, 'm');
    try {
        bounded_data(Json{{"message", big}});
        FAIL() << "accepted";
    } catch (const EventPayloadTooLarge& error) {
        EXPECT_NE(std::string(error.what()).find("语义字段本身超过 16384 字节（实得 200"),
                  std::string::npos);
    }
    EXPECT_THROW(parse_agent_event(Json{{"event", "x"}, {"message", big}}), EventPayloadTooLarge);
    const AgentEvent event = parse_agent_event(Json{{"event", "x"}, {"note", big}});
    EXPECT_EQ(event.data["note"].get<std::string>().size(), 2000u);

    // Many mid-sized texts: the string stage shrinks the cap below 2000.
    Json wide = Json::object();
    for (int i = 0; i < 100; ++i) {
        wide["t" + std::to_string(i)] = std::string(1000, 'a');
    }
    wide["code"] = "E1";
    const Json bounded_wide = bounded_data(wide);
    EXPECT_LE(encoded_size(bounded_wide), 16384u);
    EXPECT_EQ(bounded_wide.size(), 101u);
    EXPECT_EQ(bounded_wide["code"], "E1");

    // A semantic value of 15,000 bytes leaves room for nothing large: the
    // key stage removes top-level content, the semantic key stays.
    const Json crowded = {{"blob", Json::array({std::string(3000, 'b'), std::string(3000, 'c')})},
                          {"errorText", std::string(15000, 'e')}};
    const Json bounded_crowded = bounded_data(crowded);
    EXPECT_LE(encoded_size(bounded_crowded), 16384u);
    EXPECT_EQ(bounded_crowded["errorText"].get<std::string>().size(), 15000u);
}

// Random nested payloads: every result fits or is refused, semantic values
// come back identical, and the input is never touched.
class PayloadFuzz {
  public:
    explicit PayloadFuzz(unsigned seed) : random_(seed) {}

    Json object(int depth) {
        Json out = Json::object();
        const int count = pick(0, depth < 2 ? 12 : 3);
        for (int i = 0; i < count; ++i) {
            out[key()] = value(depth + 1);
        }
        return out;
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::string key() {
        static const char* const names[] = {"ok",   "message", "Code",  " status ",
                                            "note", "body",    "items", "errorMessage",
                                            "x",    "failure"};
        if (pick(0, 3) == 0) {
            // Longer than a content key may be: all cut to one 120-k key,
            // which no key the fuzz writes uncut can equal.
            return std::string(static_cast<std::size_t>(pick(121, 200)), 'k');
        }
        return std::string(names[pick(0, 9)]) + (pick(0, 2) == 0 ? std::to_string(pick(0, 9)) : "");
    }
    Json value(int depth) {
        switch (depth > 8 ? pick(0, 3) : pick(0, 7)) {
            case 0:
                return pick(-1000, 1000);
            case 7:
                return std::uniform_real_distribution<double>(-1e6, 1e6)(random_);
            case 1:
                return pick(0, 1) == 1;
            case 2:
                return nullptr;
            case 3: {
                const bool large = pick(0, 15) == 0;
                std::string text(static_cast<std::size_t>(large ? pick(0, 6000) : pick(0, 60)),
                                 'a');
                if (!text.empty() && pick(0, 1)) {
                    text += "é字";
                }
                return text;
            }
            case 4: {
                Json list = Json::array();
                const int count = pick(0, 10);
                for (int i = 0; i < count; ++i) {
                    list.push_back(value(depth + 1));
                }
                return list;
            }
            default:
                return object(depth);
        }
    }
    std::mt19937 random_;
};

// The semantic values a bounded payload must keep: each semantic key of a
// content object reached within the kept depth, compared at its path.
void expect_semantic_values_kept(const Json& input, const Json& output, int depth) {
    if (!input.is_object() || !output.is_object() || depth > 6) {
        return;
    }
    for (const auto& [key, value] : input.items()) {
        if (pet::agent_event_protocol::is_semantic_key(key)) {
            ASSERT_TRUE(output.contains(key)) << key;
            ASSERT_EQ(output.at(key), value) << key;
        } else if (output.contains(key)) {
            expect_semantic_values_kept(value, output.at(key), depth + 1);
        }
    }
}

TEST(BoundedData, FuzzedPayloadsFitOrAreRefused) {
    PayloadFuzz fuzz(20240611);
    int refused = 0;
    int shortened = 0;
    for (int round = 0; round < 10000; ++round) {
        const Json input = fuzz.object(0);
        const Json copy = input;
        try {
            const Json output = bounded_data(input);
            ASSERT_LE(encoded_size(output), 16384u) << round;
            shortened += encoded_size(input) > 16384u ? 1 : 0;
            // Top-level semantic keys are never removed; deeper ones are
            // checked where their content parents survived.
            expect_semantic_values_kept(input, output, 1);
        } catch (const EventPayloadTooLarge&) {
            ++refused;
        }
        ASSERT_EQ(input, copy) << round;
    }
    // Both outcomes of an over-budget payload were met.
    EXPECT_GT(refused, 0);
    EXPECT_GT(shortened, 0);
}

}  // namespace
