// A chat-completion service faked on 127.0.0.1 for tests: it answers
// scripted replies in order (SSE streams with chosen chunk boundaries and
// delays, JSON, HTTP errors, redirects, stalls) and logs every request. It
// serves from a thread of its own, so a test may block its own thread in a
// client call, or wait on a child process, while the fake answers.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QEventLoop;

namespace pet::test {

using FakeHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// One write of the body, after waiting `delay_ms` since the previous write
// (or since the head).
struct FakeChunk {
    QByteArray bytes;
    int delay_ms = 0;
};

struct FakeReply {
    // How the body's end is told to the client.
    enum class Framing {
        Length,   // Content-Length of all chunks together
        Chunked,  // Transfer-Encoding: chunked, one HTTP chunk per FakeChunk
        Close,    // neither: the body ends when the connection closes
    };
    // What happens after the last chunk.
    enum class End {
        Finish,  // the body is complete and the connection closes
        Stall,   // the connection stays open and nothing more is sent
        Drop,    // the connection is cut without completing the body
    };

    int status = 200;
    FakeHeaders headers;  // Content-Length or Transfer-Encoding are added by the framing
    std::vector<FakeChunk> chunks;
    Framing framing = Framing::Length;
    End end = End::Finish;
    // Waits this long before sending the head.
    int head_delay_ms = 0;
    // Sends nothing at all, not even a head, and keeps the connection open.
    bool silent = false;
};

// Event-stream pieces: `data: <json>\n\n` of one chat-completion chunk.
QByteArray sse_data(const QJsonObject& chunk);
// A chunk whose first choice's delta holds the given content and reasoning
// (each left out when empty) and the finish reason (null when empty).
QByteArray sse_delta(const QString& content, const QString& reasoning = {},
                     const QString& finish_reason = {});
// `data: [DONE]\n\n`.
QByteArray sse_done();

// A 200 text/event-stream reply sent chunked, one FakeChunk per given piece
// of bytes, each after `delay_ms`; ends as `end` says.
FakeReply sse_reply(const std::vector<QByteArray>& pieces, int delay_ms = 0,
                    FakeReply::End end = FakeReply::End::Finish);

struct SsePiece {
    QString content;
    QString reasoning;
};
// An answer streamed as one event per piece, then an event with the finish
// reason and [DONE], each event its own chunk.
FakeReply sse_answer(const std::vector<SsePiece>& pieces, const QString& finish_reason = "stop",
                     int delay_ms = 0);

// A reply with a JSON body (Content-Length framing).
FakeReply json_reply(const QJsonObject& body, int status = 200);
struct FakeToolCall {
    QString id;
    QString name;
    QString arguments;  // the JSON text the model wrote
};
// A JSON chat completion whose message holds the content, the reasoning
// (left out when empty) and calls of the tools (none: no "tool_calls").
FakeReply completion_reply(const std::vector<FakeToolCall>& calls, const QString& content = {},
                           const QString& reasoning = {});
// An HTTP error whose body is {"error":{"message":...}}.
FakeReply error_reply(int status, const QString& message);

// A balance service's answer: `entries` as its `balance_infos` list.
FakeReply balance_reply(const QJsonArray& entries);
// One entry of it.
QJsonObject balance_entry(const QString& currency, const QString& total,
                          const QString& topped_up = {}, const QString& granted = {});
// A redirect to `location` (302 unless told otherwise).
FakeReply redirect_reply(const QByteArray& location, int status = 302);
// A connection that is accepted and never answered.
FakeReply silent_reply();

struct FakeRequest {
    QByteArray method;
    QByteArray path;  // with its query
    FakeHeaders headers;
    QByteArray body;
    // The value of a header, its name in any case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    QJsonObject json() const;
};

enum class FakeTransport {
    Plain,
    // TLS with a self-signed certificate for 127.0.0.1, which a verifying
    // client refuses.
    SelfSignedTls,
};

class FakeChatProvider {
  public:
    // Listens on 127.0.0.1 at a free port before it returns.
    explicit FakeChatProvider(FakeTransport transport = FakeTransport::Plain);
    // Cuts every open connection and stops the thread.
    ~FakeChatProvider();
    FakeChatProvider(const FakeChatProvider&) = delete;
    FakeChatProvider& operator=(const FakeChatProvider&) = delete;

    // "http://127.0.0.1:<port>" (https with TLS), without a path.
    std::string base_url() const;
    quint16 port() const;

    // Answered in order, one per request.
    void enqueue(FakeReply reply);
    // Answers every request once the queue is empty (at first a 500 error
    // saying that no reply was scripted).
    void set_default_reply(FakeReply reply);

    std::vector<FakeRequest> requests() const;
    std::size_t request_count() const;
    // Whether at least `count` requests have arrived within `timeout_ms` (a
    // bound for slow machines).
    bool wait_for_requests(std::size_t count, int timeout_ms = 10000) const;

    // Connections that are open right now (stalled replies among them).
    int open_connections() const;

    // When each body chunk of the reply to request `index` (in log order)
    // was about to be handed to the socket, for benchmarks that time a
    // client.
    std::vector<std::chrono::steady_clock::time_point> chunks_sent(std::size_t index) const;

    // Used by the serving thread.
    FakeReply next_reply(FakeRequest request, std::size_t* index);
    void chunk_sent(std::size_t index);
    void connection_opened();
    void connection_closed();

  private:
    // The serving thread's body: listens, then answers until told to quit.
    void serve(FakeTransport transport);

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::deque<FakeReply> queue_;
    FakeReply default_reply_;
    std::vector<FakeRequest> log_;
    std::vector<std::vector<std::chrono::steady_clock::time_point>> sent_;
    int open_connections_ = 0;
    QEventLoop* loop_ = nullptr;  // set once the thread serves
    quint16 port_ = 0;
    bool tls_ = false;
    std::thread thread_;
};

}  // namespace pet::test
