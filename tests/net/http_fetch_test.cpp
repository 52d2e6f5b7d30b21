// The JSON fetch of the balance and update checks: every failure as the
// short text the bubble shows.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTcpServer>

#include "pet/net/http_fetch.h"
#include "tests/support/fake_chat_provider.h"

namespace pet::net {
namespace {

std::string failure_text(const std::string& url, const FetchOptions& options) {
    try {
        fetch_json(url, options);
    } catch (const FetchError& error) {
        return error.what();
    }
    return "no failure";
}

TEST(FetchJson, GivesTheDocumentOrTheFailureAsAShortText) {
    pet::test::FakeChatProvider provider;
    pet::test::FakeChatProvider elsewhere;
    const std::string url = provider.base_url() + "/user/balance";
    FetchOptions keyed;
    keyed.headers = {{"Authorization", "Bearer sk-1"}};

    provider.enqueue(pet::test::json_reply(QJsonObject{{"ok", true}}));
    EXPECT_TRUE(fetch_json(url, keyed)["ok"].toBool());
    EXPECT_EQ(provider.requests().back().header("accept"), "application/json");

    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/";
    closed.close();

    pet::test::FakeReply not_json = pet::test::json_reply({});
    not_json.chunks = {{"<html>", 0}};
    provider.enqueue(not_json);
    EXPECT_EQ(failure_text(url, keyed), "返回数据无效");
    provider.enqueue(pet::test::error_reply(503, "busy"));
    EXPECT_EQ(failure_text(url, keyed), "服务器返回 HTTP 503");
    // The key is not carried to another origin.
    provider.enqueue(pet::test::redirect_reply(QByteArray::fromStdString(elsewhere.base_url())));
    EXPECT_EQ(failure_text(url, keyed), "服务器返回 HTTP 302");
    EXPECT_EQ(elsewhere.request_count(), 0u);
    EXPECT_EQ(failure_text("ftp://127.0.0.1/", keyed), "网络连接失败：服务地址无效");
    EXPECT_EQ(failure_text(refused, keyed).rfind("网络连接失败：", 0), 0u);

    FetchOptions quick = keyed;
    quick.timeout_ms = 200;
    provider.enqueue(pet::test::silent_reply());
    EXPECT_EQ(failure_text(url, quick), "请求超时");

    std::atomic<bool> cancel{true};
    FetchOptions cancelled = keyed;
    cancelled.cancel = &cancel;
    EXPECT_EQ(failure_text(url, cancelled), "已取消");
}

}  // namespace
}  // namespace pet::net
