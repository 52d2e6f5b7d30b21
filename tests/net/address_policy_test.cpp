// Which addresses count as public, and how the HTTP layer holds a request
// to its address policy on every hop.
#include <gtest/gtest.h>

#include <QHostAddress>

#include <atomic>
#include <string>

#include "pet/net/address_policy.h"
#include "pet/net/http_stream.h"
#include "tests/support/fake_chat_provider.h"

namespace pet::net {
namespace {

using pet::test::FakeChatProvider;
using pet::test::FakeReply;

TEST(AddressPolicy, OnlyPublicAddressesArePublic) {
    const struct {
        const char* address;
        bool is_public;
    } cases[] = {
        {"8.8.8.8", true},
        {"172.32.0.1", true},
        {"100.64.0.1", true},
        {"2001:4860:4860::8888", true},
        {"::ffff:8.8.8.8", true},
        {"127.0.0.1", false},
        {"127.8.9.10", false},
        {"10.0.0.1", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"192.168.1.1", false},
        {"169.254.169.254", false},
        {"224.0.0.251", false},
        {"0.0.0.0", false},
        {"::1", false},
        {"::", false},
        {"fe80::1", false},
        {"fc00::1", false},
        {"fd12:3456::1", false},
        {"ff02::1", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:192.168.0.1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_public_address(QHostAddress(QString::fromLatin1(c.address))), c.is_public)
            << c.address;
    }
}

HttpError refusal_of(const HttpRequest& request) {
    try {
        open(request);
    } catch (const HttpError& error) {
        return error;
    }
    ADD_FAILURE() << "no HttpError";
    return HttpError(HttpError::Kind::Io, "");
}

TEST(AddressPolicy, ARequestReachesOnlyWhatItsPolicyLetsOnEveryHop) {
    FakeChatProvider target;
    target.set_default_reply(pet::test::json_reply({{"ok", true}}));
    FakeChatProvider origin;
    origin.set_default_reply(
        pet::test::redirect_reply(QByteArray::fromStdString(target.base_url() + "/elsewhere")));

    HttpRequest direct;
    direct.url = target.base_url() + "/";
    direct.address_policy = public_addresses_only();
    const HttpError error = refusal_of(direct);
    EXPECT_EQ(error.kind(), HttpError::Kind::Refused);
    EXPECT_NE(std::string(error.what()).find("127.0.0.1"), std::string::npos) << error.what();
    // A name is resolved before the check: "localhost" is loopback too.
    direct.url = "http://localhost:" + std::to_string(target.port()) + "/";
    EXPECT_EQ(refusal_of(direct).kind(), HttpError::Kind::Refused);
    EXPECT_EQ(target.request_count(), 0u);

    // The first hop is let through; the redirect's hop meets the real policy.
    std::atomic<int> checks{0};
    HttpRequest request;
    request.url = origin.base_url() + "/start";
    request.address_policy = [&checks](const QHostAddress& address) {
        return checks++ == 0 || is_public_address(address);
    };
    EXPECT_EQ(refusal_of(request).kind(), HttpError::Kind::Refused);
    EXPECT_EQ(checks.load(), 2);
    EXPECT_EQ(origin.request_count(), 1u);
    EXPECT_EQ(target.request_count(), 0u);

    // A policy that lets both hops through reaches the target.
    request.address_policy = [](const QHostAddress&) { return true; };
    const auto response = open(request);
    EXPECT_EQ(response->status(), 200);
    EXPECT_EQ(target.request_count(), 1u);
}

}  // namespace
}  // namespace pet::net
