#include "pet/net/tls_config.h"

#include <QSslSocket>

#include <mutex>

namespace pet::net {

QSslConfiguration tls_configuration(bool verify) {
    if (!verify) {
        QSslConfiguration open = QSslConfiguration::defaultConfiguration();
        open.setPeerVerifyMode(QSslSocket::VerifyNone);
        return open;
    }
    static std::once_flag built;
    static QSslConfiguration verified;
    std::call_once(built, [] {
        verified = QSslConfiguration::defaultConfiguration();
        verified.setCaCertificates(QSslConfiguration::systemCaCertificates());
        verified.setPeerVerifyMode(QSslSocket::VerifyPeer);
    });
    return verified;
}

}  // namespace pet::net
