// Which addresses count as the same service (a stored key may go there)
// and which as this machine or the local network (skipping certificate
// checks is for those).
#include <gtest/gtest.h>

#include "pet/chat/service_address.h"

namespace pet::chat {
namespace {

TEST(ServiceAddress, SameOriginNeedsSchemeHostAndPort) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"https://api.deepseek.com", "https://api.deepseek.com/v1", true},
        {"https://API.DeepSeek.com", "https://api.deepseek.com:443/", true},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/chat/completions", true},
        {"https://api.deepseek.com", "http://api.deepseek.com", false},
        {"https://api.deepseek.com", "https://api.deepseek.com.evil.example", false},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8081", false},
        {"https://api.deepseek.com", "https://api.deepseek.com@evil.example", false},
        {"", "", false},
        {"not an address", "not an address", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(same_service_origin(c.a, c.b), c.same);
    }
}

TEST(ServiceAddress, LocalMeansLoopbackPrivateOrLocalhost) {
    const struct {
        const char* address;
        bool local;
    } cases[] = {
        {"http://localhost:11434", true},
        {"http://127.0.0.1:8080/v1", true},
        {"http://[::1]:8080", true},
        {"http://10.1.2.3", true},
        {"http://172.16.0.9", true},
        {"http://192.168.1.20:3000", true},
        {"http://[fd00::5]", true},
        {"https://api.deepseek.com", false},
        {"https://8.8.8.8", false},
        {"https://127.0.0.1.nip.io", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(is_local_service_address(c.address), c.local);
    }
}

}  // namespace
}  // namespace pet::chat
