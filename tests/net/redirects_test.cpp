// Which redirects a request follows: the credential stays with its origin,
// nothing goes from https to http, and a POST turns into a GET where
// browsers do so.
#include <gtest/gtest.h>

#include "pet/net/redirects.h"

namespace pet::net {
namespace {

TEST(NextRedirect, FollowsOnlyWhatKeepsTheCredentialWithItsOrigin) {
    struct Case {
        const char* name;
        int status;
        QByteArray location;
        const char* from;
        QByteArray method;
        bool authorization;
        bool follow;
        const char* url;  // when followed
        QByteArray next_method;
        bool drop_body;
    };
    const std::vector<Case> cases = {
        {"no redirect", 200, "/x", "https://api.a.com/v1", "POST", true, false, "", "", false},
        {"no location", 302, "", "https://api.a.com/v1", "GET", false, false, "", "", false},
        {"relative, same origin", 307, "chat", "https://api.a.com/v1/x", "POST", true, true,
         "https://api.a.com/v1/chat", "POST", false},
        {"default port written out", 308, "https://API.a.com:443/v2", "https://api.a.com/v1",
         "POST", true, true, "https://api.a.com:443/v2", "POST", false},
        {"another host with the key", 307, "https://evil.b.com/v1", "https://api.a.com/v1", "POST",
         true, false, "", "", false},
        {"another port with the key", 307, "https://api.a.com:8443/v1", "https://api.a.com/v1",
         "POST", true, false, "", "", false},
        {"http to https with the key", 301, "https://api.a.com/v1", "http://api.a.com/v1", "GET",
         true, false, "", "", false},
        {"http to https without a key", 301, "https://api.a.com/v1", "http://api.a.com/v1", "GET",
         false, true, "https://api.a.com/v1", "GET", false},
        {"https to http never", 302, "http://api.a.com/v1", "https://api.a.com/v1", "GET", false,
         false, "", "", false},
        {"not a web address", 302, "file:///etc/passwd", "http://a.com/", "GET", false, false, "",
         "", false},
        {"303 asks for a GET", 303, "/done", "http://a.com/x", "PUT", false, true,
         "http://a.com/done", "GET", true},
        {"302 after a POST", 302, "/done", "http://a.com/x", "POST", false, true,
         "http://a.com/done", "GET", true},
        {"307 keeps the POST", 307, "/done", "http://a.com/x", "POST", false, true,
         "http://a.com/done", "POST", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RedirectStep step =
            next_redirect(c.status, c.location, QUrl(c.from), c.method, c.authorization);
        EXPECT_EQ(step.follow, c.follow);
        if (c.follow) {
            EXPECT_EQ(step.url.toString().toStdString(), c.url);
            EXPECT_EQ(step.method, c.next_method);
            EXPECT_EQ(step.drop_body, c.drop_body);
        }
    }
}

}  // namespace
}  // namespace pet::net
