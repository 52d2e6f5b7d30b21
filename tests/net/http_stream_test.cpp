// The HTTP layer against the loopback fake provider: the test thread blocks
// in `open` and `read` as a worker does, while the fake serves from its own.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTcpServer>

#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include "pet/net/http_stream.h"

#include "tests/support/child_process.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/scoped_env.h"

namespace pet::net {
namespace {

using pet::test::FakeChatProvider;
using pet::test::FakeReply;

HttpRequest request_to(const FakeChatProvider& provider, const std::string& path) {
    HttpRequest request;
    request.url = provider.base_url() + path;
    return request;
}

QByteArray read_to_end(HttpResponse& response) {
    QByteArray body;
    for (QByteArray piece = response.read(4096); !piece.isEmpty(); piece = response.read(4096)) {
        body += piece;
    }
    return body;
}

HttpError::Kind failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const HttpError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no HttpError";
    return HttpError::Kind::Io;
}

// A port on 127.0.0.1 where nothing listens.
quint16 closed_port() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

TEST(HttpStream, GivesStatusHeadersAndBodyOfEveryStatusAndSendsTheRequestAsGiven) {
    FakeChatProvider provider;
    provider.enqueue(pet::test::json_reply(QJsonObject{{"ok", true}}));
    provider.enqueue(pet::test::error_reply(400, "bad tools"));
    provider.enqueue(pet::test::error_reply(401, "invalid key"));
    provider.enqueue(pet::test::error_reply(500, "down"));

    HttpRequest post = request_to(provider, "/v1/chat/completions");
    post.method = "POST";
    post.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer sk-1"}};
    post.body = R"({"model":"m","messages":[]})";
    auto ok = open(post);
    EXPECT_EQ(ok->status(), 200);
    EXPECT_EQ(ok->header("content-type"), "application/json");
    EXPECT_EQ(ok->header("Content-Type"), "application/json");
    EXPECT_EQ(read_to_end(*ok), R"({"ok":true})");
    EXPECT_TRUE(ok->read(4096).isEmpty());

    // Qt names each of these an error of its own kind.
    for (int status : {400, 401, 500}) {
        auto failed = open(request_to(provider, "/x"));
        EXPECT_EQ(failed->status(), status);
        EXPECT_TRUE(read_to_end(*failed).contains("\"error\"")) << status;
    }

    const auto log = provider.requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/v1/chat/completions");
    EXPECT_EQ(log[0].header("authorization"), "Bearer sk-1");
    EXPECT_EQ(log[0].body, post.body);
    EXPECT_EQ(log[0].header("accept-encoding"), "identity");
    EXPECT_EQ(log[1].method, "GET");
}

TEST(HttpStream, ReadsEachPieceAsItArrivesAndLargeBodiesWhole) {
    FakeChatProvider provider;
    // Nothing follows the first event: only a streamed read can return it.
    provider.enqueue(
        pet::test::sse_reply({pet::test::sse_delta("你好")}, 0, FakeReply::End::Stall));
    HttpRequest request = request_to(provider, "/stream");
    request.read_timeout_ms = 60000;
    auto stalled = open(request);
    EXPECT_EQ(stalled->header("content-type"), "text/event-stream; charset=utf-8");
    EXPECT_EQ(stalled->read(4096), pet::test::sse_delta("你好"));
    // `max_bytes` bounds each read.
    provider.enqueue(pet::test::sse_reply({"abcdef"}, 0, FakeReply::End::Stall));
    auto small = open(request);
    EXPECT_EQ(small->read(4), "abcd");
    EXPECT_EQ(small->read(4), "ef");

    // More than the layer holds for a slow reader at once comes through whole.
    QByteArray large(3 * 1024 * 1024 + 17, 'x');
    for (qsizetype i = 0; i < large.size(); i += 4099) {
        large[i] = static_cast<char>('a' + (i / 4099) % 26);
    }
    FakeReply big;
    big.chunks = {{large.left(1000), 0}, {large.mid(1000), 0}};
    provider.enqueue(big);
    auto response = open(request_to(provider, "/big"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the buffer fill
    EXPECT_EQ(read_to_end(*response), large);
}

TEST(HttpStream, CloseFromAnotherThreadEndsABlockedReadAtOnce) {
    FakeChatProvider provider;
    provider.enqueue(pet::test::sse_reply({"data: {}\n\n"}, 0, FakeReply::End::Stall));
    HttpRequest request = request_to(provider, "/stream");
    // A read that is not ended by `close` fails with Timeout instead.
    request.read_timeout_ms = 60000;
    std::shared_ptr<HttpResponse> response = open(request);
    ASSERT_EQ(response->read(4096), "data: {}\n\n");
    std::atomic<bool> reading{false};
    std::thread stopper([&] {
        while (!reading.load()) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        response->close();
    });
    const HttpError::Kind kind = failure_of([&] {
        reading = true;
        response->read(4096);
    });
    stopper.join();
    EXPECT_EQ(kind, HttpError::Kind::Closed);
    // Closed stays closed, a second close is harmless, and the server sees
    // the connection go.
    response->close();
    EXPECT_EQ(failure_of([&] { response->read(4096); }), HttpError::Kind::Closed);
    response.reset();
    for (int i = 0; i < 500 && provider.open_connections() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(provider.open_connections(), 0);
}

// A process that ends while a response is still open, one stream closed
// with the application object and one kept past it.
PET_TEST_CHILD(ends_with_open_streams) {
    std::shared_ptr<HttpResponse> kept;
    {
        int argc = 1;
        char name[] = "child";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        HttpRequest request;
        request.url = args.at(0);
        request.read_timeout_ms = 60000;
        auto open_one = open(request);
        kept = open(request);
        if (open_one->read(4096).isEmpty() || kept->read(4096).isEmpty()) {
            return 2;
        }
    }
    // At once, not after the read time-out.
    const HttpError::Kind kind = failure_of([&] { kept->read(4096); });
    kept.reset();
    return kind == HttpError::Kind::Io ? 0 : 3;
}

TEST(HttpStream, AProcessEndsWhileStreamsAreOpenWithoutWaitingForThem) {
    FakeChatProvider provider;
    provider.set_default_reply(pet::test::sse_reply({"data: 1\n\n"}, 0, FakeReply::End::Stall));
    auto child =
        pet::testing::ChildProcess::start("ends_with_open_streams", {provider.base_url() + "/"});
    EXPECT_EQ(child.wait_for(30.0), 0) << child.stderr_text();
}

TEST(HttpStream, FailuresComeAsTheirKinds) {
    FakeChatProvider provider;
    struct Case {
        const char* name;
        std::function<HttpError::Kind()> run;
        HttpError::Kind kind;
    };
    std::atomic<bool> cancel{false};
    const std::vector<Case> cases = {
        {"refused",
         [&] {
             HttpRequest request;
             request.url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
             return failure_of([&] { open(request); });
         },
         HttpError::Kind::Connection},
        {"bad address",
         [&] {
             HttpRequest request;
             request.url = "ftp://127.0.0.1/";
             return failure_of([&] { open(request); });
         },
         HttpError::Kind::Io},
        {"no head",
         [&] {
             provider.enqueue(pet::test::silent_reply());
             HttpRequest request = request_to(provider, "/");
             request.connect_timeout_ms = 200;
             return failure_of([&] { open(request); });
         },
         HttpError::Kind::Timeout},
        {"no more bytes",
         [&] {
             provider.enqueue(pet::test::sse_reply({"data: 1\n\n"}, 0, FakeReply::End::Stall));
             HttpRequest request = request_to(provider, "/");
             request.read_timeout_ms = 200;
             auto response = open(request);
             EXPECT_EQ(response->read(4096), "data: 1\n\n");
             return failure_of([&] { response->read(4096); });
         },
         HttpError::Kind::Timeout},
        {"cut midway",
         [&] {
             FakeReply cut = pet::test::json_reply(QJsonObject{{"a", 1}});
             cut.end = FakeReply::End::Drop;
             provider.enqueue(cut);
             auto response = open(request_to(provider, "/"));
             return failure_of([&] { read_to_end(*response); });
         },
         HttpError::Kind::Io},
        {"cancelled while waiting for the head",
         [&] {
             provider.enqueue(pet::test::silent_reply());
             HttpRequest request = request_to(provider, "/");
             request.connect_timeout_ms = 60000;
             request.cancel = &cancel;
             std::thread canceller([&] {
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
                 cancel = true;
             });
             const HttpError::Kind kind = failure_of([&] { open(request); });
             canceller.join();
             return kind;
         },
         HttpError::Kind::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.kind);
    }
}

TEST(HttpStream, ChecksTheCertificateUnlessTheRequestSkipsTheCheck) {
    FakeChatProvider provider(pet::test::FakeTransport::SelfSignedTls);
    provider.set_default_reply(pet::test::json_reply(QJsonObject{{"tls", true}}));
    HttpRequest request = request_to(provider, "/");
    try {
        open(request);
        ADD_FAILURE() << "a self-signed certificate was accepted";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::Connection);
        // The chat client adds its hint to reasons that name TLS.
        const QString reason = QString::fromStdString(error.what()).toLower();
        EXPECT_TRUE(reason.contains("ssl") || reason.contains("certificate") ||
                    reason.contains("tls"))
            << error.what();
    }
    EXPECT_EQ(provider.request_count(), 0u);
    request.verify_tls = false;
    auto response = open(request);
    EXPECT_EQ(read_to_end(*response), R"({"tls":true})");
}

TEST(HttpStream, GoesThroughTheSystemProxyAndDirectWhenItCannotBeReached) {
    FakeChatProvider provider;
    FakeChatProvider proxy;
    pet::testing::ScopedEnv no_proxy("no_proxy", std::nullopt);
    {
        proxy.enqueue(pet::test::json_reply(QJsonObject{{"via", "proxy"}}));
        pet::testing::ScopedEnv http_proxy("http_proxy", proxy.base_url());
        auto response = open(request_to(provider, "/through"));
        EXPECT_EQ(read_to_end(*response), R"({"via":"proxy"})");
        ASSERT_EQ(proxy.request_count(), 1u);
        EXPECT_EQ(proxy.requests()[0].path.toStdString(), provider.base_url() + "/through");
    }
    provider.enqueue(pet::test::json_reply(QJsonObject{{"via", "direct"}}));
    pet::testing::ScopedEnv http_proxy("http_proxy",
                                       "http://127.0.0.1:" + std::to_string(closed_port()));
    auto response = open(request_to(provider, "/"));
    EXPECT_EQ(response->status(), 200);
    EXPECT_EQ(read_to_end(*response), R"({"via":"direct"})");
}

TEST(HttpStream, ACredentialFollowsRedirectsOnlyWithinItsOrigin) {
    FakeChatProvider origin;
    FakeChatProvider other;
    const QByteArray elsewhere =
        QByteArray::fromStdString(other.base_url()) + "/v1/chat/completions";
    const QByteArray other_host =
        "http://localhost:" + QByteArray::number(origin.port()) + "/v1/chat/completions";
    struct Case {
        const char* name;
        QByteArray location;
        int redirect_status;
        bool authorization;
        int status;           // of the response the caller gets
        int origin_requests;  // the redirect's own request included
        int other_requests;
        QByteArray final_method;  // of the last request logged
    };
    const std::vector<Case> cases = {
        {"same origin, relative", "/moved", 307, true, 200, 2, 0, "POST"},
        {"another port with the key", elsewhere, 307, true, 307, 1, 0, ""},
        {"another host with the key", other_host, 308, true, 308, 1, 0, ""},
        {"another port without a key", elsewhere, 307, false, 200, 1, 1, "POST"},
        {"a POST redirected by 302 turns into a GET", "/moved", 302, true, 200, 2, 0, "GET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t origin_before = origin.request_count();
        const std::size_t other_before = other.request_count();
        origin.enqueue(pet::test::redirect_reply(c.location, c.redirect_status));
        if (c.origin_requests == 2) {
            origin.enqueue(pet::test::json_reply(QJsonObject{{"at", "origin"}}));
        }
        if (c.other_requests == 1) {
            other.enqueue(pet::test::json_reply(QJsonObject{{"at", "other"}}));
        }
        HttpRequest request = request_to(origin, "/v1/chat/completions");
        request.method = "POST";
        request.body = R"({"q":1})";
        request.headers = {{"Content-Type", "application/json"}};
        if (c.authorization) {
            request.headers.emplace_back("Authorization", "Bearer sk-secret");
        }
        auto response = open(request);
        EXPECT_EQ(response->status(), c.status);
        read_to_end(*response);
        EXPECT_EQ(origin.request_count() - origin_before,
                  static_cast<std::size_t>(c.origin_requests));
        EXPECT_EQ(other.request_count() - other_before, static_cast<std::size_t>(c.other_requests));
        if (!c.final_method.isEmpty()) {
            const auto log = c.other_requests > 0 ? other.requests() : origin.requests();
            const auto& last = log.back();
            EXPECT_EQ(last.method, c.final_method);
            EXPECT_EQ(last.body, c.final_method == "POST" ? request.body : QByteArray());
            EXPECT_EQ(last.header("authorization"), c.authorization ? "Bearer sk-secret" : "");
        }
    }
}

}  // namespace
}  // namespace pet::net
