#include "pet/chat/page_address_policy.h"

#include <mutex>
#include <utility>

namespace pet::chat {
namespace {

std::mutex policy_lock;

net::AddressPolicy& current_policy() {
    static net::AddressPolicy policy = net::public_addresses_only();
    return policy;
}

}  // namespace

net::AddressPolicy page_address_policy() {
    std::lock_guard lock(policy_lock);
    return current_policy();
}

ScopedPageAddressPolicy::ScopedPageAddressPolicy(net::AddressPolicy policy) {
    std::lock_guard lock(policy_lock);
    previous_ = std::exchange(current_policy(), std::move(policy));
}

ScopedPageAddressPolicy::~ScopedPageAddressPolicy() {
    std::lock_guard lock(policy_lock);
    current_policy() = std::move(previous_);
}

}  // namespace pet::chat
