// Which peer addresses a request may reach. A page address that comes from
// a model or a web page must not reach the machine itself or the local
// network behind it, so the HTTP layer checks every resolved address of
// every hop (redirects included) against the request's policy.
#pragma once

#include <functional>

class QHostAddress;

namespace pet::net {

// True when the request may connect to `address`. Called on the network
// thread, once per resolved address of each hop.
using AddressPolicy = std::function<bool(const QHostAddress& address)>;

// False for loopback, private, link-local, unique-local, multicast and
// unspecified addresses, IPv4 and IPv6 (an IPv4-mapped IPv6 address counts
// as its IPv4 address).
bool is_public_address(const QHostAddress& address);

// The policy that lets public addresses only.
AddressPolicy public_addresses_only();

}  // namespace pet::net
