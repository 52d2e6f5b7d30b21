#include "pet/sprite/clip_bind_budget.h"

#include <algorithm>

#include "pet/sprite/pet_sprite.h"

namespace pet::sprite {

ClipBindBudget::ClipBindBudget(int per_tick) : per_tick_(std::max(1, per_tick)), left_(per_tick_) {}

void ClipBindBudget::refill() {
    std::erase_if(waiters_, [](const auto& entry) { return !entry.second.asked; });
    std::vector<std::pair<const PetSprite*, Waiter>> queue(waiters_.begin(), waiters_.end());
    const auto first = [](const auto& a, const auto& b) {
        if (a.second.visible != b.second.visible) {
            return a.second.visible;
        }
        return a.second.ticket < b.second.ticket;
    };
    const std::size_t held = std::min<std::size_t>(queue.size(), per_tick_);
    std::partial_sort(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(held), queue.end(),
                      first);
    held_for_.clear();
    for (std::size_t i = 0; i < held; ++i) {
        held_for_.push_back(queue[i].first);
    }
    for (auto& [sprite, waiter] : waiters_) {
        waiter.asked = false;
    }
    left_ = per_tick_;
}

bool ClipBindBudget::take(const PetSprite& sprite) {
    const auto held = std::find(held_for_.begin(), held_for_.end(), &sprite);
    // A place held for this pet, or one that no waiter needs.
    const bool admitted =
        left_ > 0 && (held != held_for_.end() ||
                      (sprite.visible() && static_cast<std::size_t>(left_) > held_for_.size()));
    if (!admitted) {
        wait(sprite);
        return false;
    }
    if (held != held_for_.end()) {
        held_for_.erase(held);
    }
    waiters_.erase(&sprite);
    --left_;
    return true;
}

void ClipBindBudget::wait(const PetSprite& sprite) {
    auto [entry, added] = waiters_.try_emplace(&sprite);
    if (added) {
        entry->second.ticket = next_ticket_++;
    }
    entry->second.visible = sprite.visible();
    entry->second.asked = true;
}

}  // namespace pet::sprite
