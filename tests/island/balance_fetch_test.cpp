// The balance query against a balance service faked on 127.0.0.1: which
// entry counts, the endpoint it asks, and every failure as its short text.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "pet/island/balance_fetch.h"
#include "tests/support/fake_chat_provider.h"

namespace pet::island {
namespace {

using test::balance_entry;
using test::balance_reply;

std::string failure_of(const std::string& base_url, const std::string& key) {
    try {
        fetch_balance(base_url, key, true, 3000);
    } catch (const BalanceError& error) {
        return error.what();
    }
    return "no failure";
}

TEST(FetchBalance, RanksEntriesMoneyFirstThenCnyThenTheEarliest) {
    test::FakeChatProvider service;
    const struct {
        const char* name;
        QJsonValue infos;
        const char* total;
    } cases[] = {
        {"CNY with money beats USD without",
         QJsonArray{balance_entry("USD", "0.00"), balance_entry("CNY", "5.00")}, "5.00"},
        {"money beats currency",
         QJsonArray{balance_entry("USD", "3.00"), balance_entry("CNY", "0.00")}, "3.00"},
        {"no money anywhere: CNY",
         QJsonArray{balance_entry("USD", "0.00"), balance_entry("cny", "0.00")}, "0.00"},
        {"two with money: the first",
         QJsonArray{balance_entry("CNY", "7.00"), balance_entry("CNY", "9.00")}, "7.00"},
        {"a text that is no number has no money",
         QJsonArray{balance_entry("CNY", "abc"), balance_entry("USD", "1")}, "1"},
        {"a non-object entry ranks last", QJsonArray{QJsonValue(3), balance_entry("CNY", "0")},
         "0"},
        {"an object serves as the entry", balance_entry("USD", "2.50"), "2.50"},
        {"a number is its shortest text", QJsonArray{QJsonObject{{"total_balance", 12.5}}}, "12.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.enqueue(test::json_reply(QJsonObject{{"balance_infos", c.infos}}));
        const BalanceInfo info = fetch_balance(service.base_url(), "sk-1", true, 3000);
        EXPECT_EQ(info.total, c.total);
        // Absent: available.
        EXPECT_TRUE(info.is_available);
    }
}

TEST(FetchBalance, AsksTheTrimmedBaseWithTheKeyAndSaysTheBalance) {
    test::FakeChatProvider service;
    service.enqueue(balance_reply({balance_entry("CNY", "12.34", "10.00", "2.34")}));
    const BalanceInfo info =
        fetch_balance("  " + service.base_url() + "/  ", "sk-secret", true, 3000);
    EXPECT_EQ(format_balance(info), "余额 ¥12.34（充值 ¥10.00 / 赠送 ¥2.34）");
    const test::FakeRequest request = service.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/user/balance");
    EXPECT_EQ(request.header("authorization"), "Bearer sk-secret");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_TRUE(request.header("user-agent").contains("Chrome/126"));

    // The service's own "/v1" is not part of the balance path.
    service.enqueue(balance_reply({balance_entry("CNY", "1", "", "1")}));
    const BalanceInfo plain = fetch_balance(service.base_url() + "/v1", "sk-secret", true, 3000);
    EXPECT_EQ(service.requests().at(1).path, "/user/balance");
    EXPECT_EQ(format_balance(plain), "余额 ¥1");
}

TEST(FetchBalance, FailsWithAShortReason) {
    test::FakeChatProvider service;
    const std::string base = service.base_url();
    EXPECT_EQ(failure_of(base, ""), "未配置 API Key");
    EXPECT_EQ(service.request_count(), 0u);

    service.enqueue(test::error_reply(401, "bad key"));
    EXPECT_EQ(failure_of(base, "sk-1"), "HTTP 401");

    test::FakeReply not_json = test::json_reply({});
    not_json.chunks = {{"<html>oops</html>", 0}};
    service.enqueue(not_json);
    EXPECT_EQ(failure_of(base, "sk-1"), "返回数据无效");

    // A body past 64 KiB is not a balance, however it ends.
    test::FakeReply huge = balance_reply({balance_entry("CNY", "1")});
    huge.chunks = {{"{\"pad\":\"" + QByteArray(70 * 1024, 'x') + "\"}", 0}};
    service.enqueue(huge);
    EXPECT_EQ(failure_of(base, "sk-1"), "返回数据无效");

    service.enqueue(test::json_reply(QJsonObject{{"balance_infos", QJsonArray{}}}));
    EXPECT_EQ(failure_of(base, "sk-1"), "响应中没有余额信息");
    test::FakeReply list = test::json_reply({});
    list.chunks = {{"[1,2]", 0}};
    service.enqueue(list);
    EXPECT_EQ(failure_of(base, "sk-1"), "响应中没有余额信息");
}

}  // namespace
}  // namespace pet::island
