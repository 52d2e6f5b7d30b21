#include "pet/chat/service_address.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>

#include "pet/net/address_policy.h"

namespace pet::chat {

namespace {

QUrl parsed(std::string_view address) {
    return QUrl(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())).trimmed(),
                QUrl::StrictMode);
}

int port_of(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https")  ? 443
                    : scheme == QLatin1String("http") ? 80
                                                      : -1);
}

}  // namespace

bool same_service_origin(std::string_view a, std::string_view b) {
    const QUrl first = parsed(a);
    const QUrl second = parsed(b);
    if (!first.isValid() || !second.isValid() || first.host().isEmpty()) {
        return false;
    }
    return first.scheme().compare(second.scheme(), Qt::CaseInsensitive) == 0 &&
           first.host().compare(second.host(), Qt::CaseInsensitive) == 0 &&
           port_of(first) == port_of(second);
}

bool is_local_service_address(std::string_view address) {
    const QUrl url = parsed(address);
    const QString host = url.host().toLower();
    if (!url.isValid() || host.isEmpty()) {
        return false;
    }
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) {
        return true;
    }
    const QHostAddress literal(host);
    return !literal.isNull() && !net::is_public_address(literal) && !literal.isMulticast();
}

}  // namespace pet::chat
