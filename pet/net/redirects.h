// Which redirect a request follows, and how. A request that carries a
// credential (`Authorization`) stays with the origin it was meant for: it
// follows no redirect to another scheme, host or port, so the key never
// reaches a server it was not given to.
#pragma once

#include <QByteArray>
#include <QUrl>

namespace pet::net {

// Hops a request follows at most before it fails.
inline constexpr int MAX_REDIRECTS = 10;

struct RedirectStep {
    bool follow = false;
    QUrl url;
    QByteArray method;
    // A POST turned into a GET leaves its body and content headers behind.
    bool drop_body = false;
};

// The next hop after a response with `status` and `location` to a request
// for `from` made with `method`; `follow` is false when the response is no
// redirect, names no usable address, goes from https to http, or leaves
// the origin of a request that carries a credential.
RedirectStep next_redirect(int status, const QByteArray& location, const QUrl& from,
                           const QByteArray& method, bool carries_authorization);

}  // namespace pet::net
