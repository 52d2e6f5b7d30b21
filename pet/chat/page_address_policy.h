// The addresses a page read may reach. Addresses come from the model and
// from web pages, so only public ones are read; tests that serve their own
// pages on 127.0.0.1 put another policy in place for their lifetime.
#pragma once

#include "pet/net/address_policy.h"

namespace pet::chat {

// The policy in force (public addresses only unless a test replaced it).
net::AddressPolicy page_address_policy();

// Replaces the page reads' policy until it goes out of scope.
class ScopedPageAddressPolicy {
  public:
    explicit ScopedPageAddressPolicy(net::AddressPolicy policy);
    ~ScopedPageAddressPolicy();
    ScopedPageAddressPolicy(const ScopedPageAddressPolicy&) = delete;
    ScopedPageAddressPolicy& operator=(const ScopedPageAddressPolicy&) = delete;

  private:
    net::AddressPolicy previous_;
};

}  // namespace pet::chat
