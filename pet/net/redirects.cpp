#include "pet/net/redirects.h"

namespace pet::net {
namespace {

int effective_port(const QUrl& url) {
    return url.port(url.scheme() == "https" ? 443 : 80);
}

bool same_origin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           effective_port(a) == effective_port(b);
}

}  // namespace

RedirectStep next_redirect(int status, const QByteArray& location, const QUrl& from,
                           const QByteArray& method, bool carries_authorization) {
    RedirectStep step;
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
        return step;
    }
    if (location.trimmed().isEmpty()) {
        return step;
    }
    const QUrl target = from.resolved(QUrl::fromEncoded(location.trimmed()));
    const QString scheme = target.scheme();
    if (!target.isValid() || target.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        return step;
    }
    // Never from an encrypted address to a plain one.
    if (from.scheme() == "https" && scheme == "http") {
        return step;
    }
    if (carries_authorization && !same_origin(from, target)) {
        return step;
    }
    step.follow = true;
    step.url = target;
    step.method = method;
    // As browsers do: a 303 asks for a GET, and so do 301 and 302 after a POST.
    if ((status == 303 && method != "HEAD") ||
        ((status == 301 || status == 302) && method == "POST")) {
        step.method = "GET";
        step.drop_body = true;
    }
    return step;
}

}  // namespace pet::net
