#include "pet/net/address_policy.h"

#include <QHostAddress>

#include <array>
#include <utility>

namespace pet::net {
namespace {

bool in_any(const QHostAddress& address, const auto& subnets) {
    for (const auto& [network, prefix] : subnets) {
        if (address.isInSubnet(QHostAddress(QString::fromLatin1(network)), prefix)) {
            return true;
        }
    }
    return false;
}

constexpr std::array<std::pair<const char*, int>, 3> IPV4_PRIVATE = {{
    {"10.0.0.0", 8},
    {"172.16.0.0", 12},
    {"192.168.0.0", 16},
}};

}  // namespace

bool is_public_address(const QHostAddress& given) {
    QHostAddress address = given;
    bool mapped = false;
    const quint32 ipv4 = given.toIPv4Address(&mapped);
    if (mapped) {
        // ::ffff:127.0.0.1 reaches 127.0.0.1.
        address = QHostAddress(ipv4);
    }
    if (address.isNull() || address.isLoopback() || address.isMulticast() ||
        address.isLinkLocal()) {
        return false;
    }
    if (address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6) {
        return false;
    }
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        return !in_any(address, IPV4_PRIVATE);
    }
    return !address.isUniqueLocalUnicast();
}

AddressPolicy public_addresses_only() {
    return [](const QHostAddress& address) { return is_public_address(address); };
}

}  // namespace pet::net
