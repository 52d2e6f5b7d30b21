// The fake chat provider must answer what was scripted, in order, with the
// framing and the end it was told, while the test thread blocks: the
// clients under test read from it with blocking calls.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include <algorithm>

#include "tests/support/fake_chat_provider.h"
#include "tests/support/poll_until.h"

namespace pet::test {
namespace {

// A blocking client that speaks just enough HTTP/1.1 to check the fake.
class RawClient {
  public:
    RawClient(const FakeChatProvider& provider, const QByteArray& method, const QByteArray& path,
              const QByteArray& body = {}) {
        socket_.connectToHost("127.0.0.1", provider.port());
        EXPECT_TRUE(socket_.waitForConnected(5000));
        socket_.write(method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Probe: " + method +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        EXPECT_TRUE(socket_.waitForBytesWritten(5000));
    }
    // Reads until the connection closes or `enough` holds for what came.
    template <typename Enough>
    QByteArray read_until(Enough&& enough) {
        while (!enough(received_) && socket_.state() == QAbstractSocket::ConnectedState) {
            socket_.waitForReadyRead(10000);
            received_ += socket_.readAll();
        }
        received_ += socket_.readAll();
        return received_;
    }
    QByteArray read_all() {
        return read_until([](const QByteArray&) { return false; });
    }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void close() { socket_.abort(); }

  private:
    QTcpSocket socket_;
    QByteArray received_;
};

QByteArray body_of(const QByteArray& response) {
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

// The body of a chunked response as the chunks it was sent in.
std::vector<QByteArray> dechunk(QByteArray body) {
    std::vector<QByteArray> chunks;
    for (;;) {
        const qsizetype line_end = body.indexOf("\r\n");
        if (line_end < 0) {
            return chunks;
        }
        bool ok = false;
        const qsizetype size = body.left(line_end).toLongLong(&ok, 16);
        if (!ok || size == 0) {
            return chunks;
        }
        chunks.push_back(body.mid(line_end + 2, size));
        body = body.mid(line_end + 2 + size + 2);
    }
}

TEST(FakeChatProvider, AnswersTheScriptedRepliesInOrderThenTheDefaultAndLogsEachRequest) {
    FakeChatProvider provider;
    provider.enqueue(json_reply(QJsonObject{{"n", 1}}));
    provider.enqueue(error_reply(401, "bad key"));
    provider.set_default_reply(redirect_reply("http://127.0.0.1:1/elsewhere", 307));

    const QByteArray first =
        RawClient(provider, "POST", "/v1/chat/completions", "{\"a\":1}").read_all();
    EXPECT_TRUE(first.startsWith("HTTP/1.1 200 ")) << first.constData();
    EXPECT_EQ(body_of(first), "{\"n\":1}");
    const QByteArray second = RawClient(provider, "GET", "/user/balance?x=1").read_all();
    EXPECT_TRUE(second.startsWith("HTTP/1.1 401 ")) << second.constData();
    EXPECT_EQ(QJsonDocument::fromJson(body_of(second))["error"]["message"].toString(), "bad key");
    for (int i = 0; i < 2; ++i) {
        const QByteArray later = RawClient(provider, "GET", "/again").read_all();
        EXPECT_TRUE(later.startsWith("HTTP/1.1 307 ")) << later.constData();
        EXPECT_TRUE(later.contains("\r\nLocation: http://127.0.0.1:1/elsewhere\r\n"));
    }

    ASSERT_TRUE(provider.wait_for_requests(4));
    const std::vector<FakeRequest> log = provider.requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/v1/chat/completions");
    EXPECT_EQ(log[0].header("x-PROBE"), "POST");
    EXPECT_EQ(log[0].json()["a"].toInt(), 1);
    EXPECT_EQ(log[1].path, "/user/balance?x=1");
    EXPECT_TRUE(log[1].body.isEmpty());
    EXPECT_EQ(log[1].header("absent"), "");
    EXPECT_FALSE(provider.wait_for_requests(5, 50));
}

TEST(FakeChatProvider, StreamsEachEventAsItsOwnChunkAndEndsAsTold) {
    FakeChatProvider provider;
    provider.enqueue(sse_answer({{"", "想"}, {"你好", ""}}, "stop", 5));
    const QByteArray whole = RawClient(provider, "POST", "/v1/chat/completions", "{}").read_all();
    EXPECT_TRUE(whole.contains("\r\nTransfer-Encoding: chunked\r\n"));
    EXPECT_TRUE(whole.contains("\r\nContent-Type: text/event-stream"));
    EXPECT_TRUE(whole.endsWith("0\r\n\r\n"));
    const std::vector<QByteArray> events = dechunk(body_of(whole));
    ASSERT_EQ(events.size(), 4u);
    const auto choice = [](const QByteArray& event) {
        EXPECT_TRUE(event.startsWith("data: ") && event.endsWith("\n\n")) << event.constData();
        return QJsonDocument::fromJson(event.mid(6))["choices"][0];
    };
    EXPECT_EQ(choice(events[0])["delta"]["reasoning_content"].toString(), "想");
    EXPECT_FALSE(choice(events[0])["delta"].toObject().contains("content"));
    EXPECT_EQ(choice(events[1])["delta"]["content"].toString(), "你好");
    EXPECT_TRUE(choice(events[1])["finish_reason"].isNull());
    EXPECT_EQ(choice(events[2])["finish_reason"].toString(), "stop");
    EXPECT_EQ(events[3], "data: [DONE]\n\n");
    const auto sent = provider.chunks_sent(0);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));

    // A stall sends what it has and then holds the connection open.
    provider.enqueue(sse_reply({sse_delta("半"), "data: {\"trunc"}, 0, FakeReply::End::Stall));
    RawClient stalled(provider, "POST", "/v1/chat/completions");
    const QByteArray partial =
        stalled.read_until([](const QByteArray& got) { return got.contains("data: {\"trunc"); });
    EXPECT_EQ(dechunk(body_of(partial)).size(), 2u) << partial.toStdString();
    EXPECT_TRUE(stalled.connected());
    EXPECT_EQ(provider.open_connections(), 1);
    stalled.close();
    EXPECT_TRUE(pet::testing::poll_until([&] { return provider.open_connections() == 0; }, 10));

    // A dropped reply closes before the length it announced.
    FakeReply dropped = json_reply(QJsonObject{{"partial", true}});
    dropped.end = FakeReply::End::Drop;
    provider.enqueue(dropped);
    const QByteArray cut = RawClient(provider, "GET", "/").read_all();
    const qsizetype announced =
        cut.mid(cut.indexOf("Content-Length: ") + 16).split('\r')[0].toLongLong();
    EXPECT_EQ(body_of(cut).size() + 1, announced);

    // A silent reply sends nothing, not even a head.
    provider.enqueue(silent_reply());
    RawClient silent(provider, "GET", "/");
    ASSERT_TRUE(provider.wait_for_requests(4));
    EXPECT_TRUE(silent.read_until([](const QByteArray&) { return true; }).isEmpty());
    EXPECT_TRUE(silent.connected());
}

}  // namespace
}  // namespace pet::test
