#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/chat/provider_error.h"
#include "pet/chat/sse_parser.h"

namespace {

using pet::chat::ProviderError;
using pet::chat::SseEvent;
using pet::chat::SSEParser;

std::string describe(const std::vector<SseEvent>& events) {
    std::string text;
    for (const SseEvent& event : events) {
        text += "[" + event.reasoning + "|" + event.content + "|" + event.finish_reason + "]";
    }
    return text;
}

QByteArray delta_event(const std::string& delta, const char* separator = "\n\n") {
    return QByteArray::fromStdString("data: {\"choices\":[{\"delta\":" + delta + "}]}") + separator;
}

TEST(SseParser, EventsSplitAndJoinedAcrossReads) {
    SSEParser parser;
    const QByteArray both = delta_event(R"({"content":"你"})") + delta_event(R"({"content":"好"})");
    const auto first = parser.feed_events(both + "data: [DONE]\n\n");
    EXPECT_EQ(describe(first), "[|你|][|好|]");
    EXPECT_TRUE(parser.done());

    SSEParser split;
    const QByteArray event = delta_event(R"({"content":"半"})", "\r\n\r\n");
    EXPECT_TRUE(split.feed_events(event.left(10)).empty());
    EXPECT_EQ(describe(split.feed_events(event.mid(10))), "[|半|]");
    EXPECT_FALSE(split.done());
}

TEST(SseParser, TableOfSingleEvents) {
    struct Case {
        const char* name;
        QByteArray stream;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"only event and id lines", "event: message\nid: 4\n\n", ""},
        {"only a comment", ": keep-alive\n\n", ""},
        {"blank data", "data:   \n\n", ""},
        {"reasoning before content", delta_event(R"({"reasoning_content":"想","content":"答"})"),
         "[想|答|]"},
        {"reasoning member", delta_event(R"({"reasoning":"想"})"), "[想||]"},
        {"numeric reasoning ignored", delta_event(R"({"reasoning":5,"content":"x"})"), "[|x|]"},
        {"null content", delta_event(R"({"content":null})"), ""},
        {"delta not an object",
         "data: {\"choices\":[{\"delta\":3,\"finish_reason\":\"stop\"}]}\n\n", "[||stop]"},
        {"no choices", "data: {\"id\":\"x\"}\n\n", ""},
        {"choice not an object", "data: {\"choices\":[7]}\n\n", ""},
        {"multi-line data joined",
         "data: {\"choices\":[{\"delta\":\ndata: {\"content\":\"j\"}}]}\n\n", "[|j|]"},
        {"data without a blank", "data:{\"choices\":[{\"delta\":{\"content\":\"n\"}}]}\n\n",
         "[|n|]"},
        {"CR LF lines", "id: 1\r\ndata: {\"choices\":[{\"delta\":{\"content\":\"c\"}}]}\r\n\r\n",
         "[|c|]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSEParser parser;
        EXPECT_EQ(describe(parser.feed_events(c.stream)), c.expected);
    }
}

TEST(SseParser, KeepsTheLastFinishReason) {
    SSEParser parser;
    parser.feed_events(delta_event(R"({"content":"a"})"));
    EXPECT_FALSE(parser.finish_reason().has_value());
    parser.feed_events("data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"length\"}]}\n\n");
    parser.feed_events("data: {\"choices\":[{\"delta\":{},\"finish_reason\":null}]}\n\n");
    EXPECT_EQ(parser.finish_reason(), "length");
}

TEST(SseParser, FailuresCarryTheirTexts) {
    struct Case {
        const char* name;
        QByteArray stream;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"invalid JSON", "data: {nope\n\n", "Provider 返回了无效 JSON"},
        {"error object", "data: {\"error\":{\"message\":\"quota\"}}\n\n", "quota"},
        {"error object without message", "data: {\"error\":{\"code\":3}}\n\n", "Provider 返回错误"},
        {"error text", "data: {\"error\":\"busy\"}\n\n", "busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSEParser parser;
        try {
            parser.feed_events(c.stream);
            ADD_FAILURE() << "no failure";
        } catch (const ProviderError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_FALSE(error.status().has_value());
        }
    }
    SSEParser empty_error;
    EXPECT_EQ(describe(empty_error.feed_events(
                  "data: {\"error\":null,\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\n\n")),
              "[|ok|]");
}

TEST(SseParser, UnseparatedDataBeyondOneMebibyteFails) {
    SSEParser parser;
    const QByteArray chunk(4096, 'x');
    qsizetype fed = 0;
    for (; fed + chunk.size() <= SSEParser::MAX_BUFFER_BYTES; fed += chunk.size()) {
        ASSERT_NO_THROW(parser.feed_events(chunk));
    }
    try {
        parser.feed_events("y");
        FAIL() << "no failure";
    } catch (const ProviderError& error) {
        EXPECT_EQ(error.message(), "SSE 缓冲超过 1MB 上限（服务端未按事件分隔）");
    }
    // Separated events of any total size pass.
    SSEParser separated;
    for (int i = 0; i < 400; ++i) {
        separated.feed_events(delta_event("{\"content\":\"" + std::string(4000, 'z') + "\"}"));
    }
}

// Random cuts of a valid stream give what the whole stream gives.
TEST(SseParser, RandomSplitsParseAsTheWholeStream) {
    std::mt19937 random(20261217);
    const std::vector<const char*> separators = {"\n\n", "\r\n\r\n"};
    for (int round = 0; round < 200; ++round) {
        const char* separator = separators[round % separators.size()];
        QByteArray stream;
        const int events = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < events; ++i) {
            switch (random() % 5) {
                case 0:
                    stream += QByteArray(": ping") + separator;
                    break;
                case 1:
                    stream += delta_event(
                        R"({"reasoning_content":"思考)" + std::to_string(i) + "\"}", separator);
                    break;
                default:
                    stream +=
                        delta_event(R"({"content":"字节)" + std::to_string(i) + "é\"}", separator);
            }
        }
        stream += QByteArray("data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}") +
                  separator + "data: [DONE]" + separator;

        SSEParser whole;
        const std::string expected = describe(whole.feed_events(stream));
        SSEParser pieces;
        std::vector<SseEvent> got;
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype size = 1 + static_cast<qsizetype>(random() % 40);
            const auto events_now = pieces.feed_events(stream.mid(at, size));
            got.insert(got.end(), events_now.begin(), events_now.end());
            at += size;
        }
        SCOPED_TRACE(stream.toStdString());
        EXPECT_EQ(describe(got), expected);
        EXPECT_TRUE(pieces.done());
        EXPECT_EQ(pieces.finish_reason(), whole.finish_reason());
    }
}

}  // namespace
