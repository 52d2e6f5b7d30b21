#include "pet/media/first_frame_registry.h"

#include <algorithm>
#include <utility>

namespace pet::media {

void FirstFrameSlot::set_frame_locked(VisibleFrame part) {
    frame = std::move(part);
    bytes.store(frame.image.sizeInBytes());
}

void FirstFrameSlot::drop_frame_locked() {
    frame = VisibleFrame{};
    bytes.store(0);
}

FirstFrameRegistry& FirstFrameRegistry::instance() {
    static FirstFrameRegistry registry;
    return registry;
}

FirstFrameRegistry::FirstFrameRegistry()
    : lru_(DEFAULT_BUDGET_BYTES,
           Lru::Rules{
               .min_budget = 0,
               .refuse_oversize = false,
               .pins_hold = true,
               // A slot that is gone or holds no frame is never protected:
               // it drops out in its turn, and no victim is made of it.
               .pinned =
                   [](const SlotKey& key, const std::monostate&) {
                       const auto held = key.lock();
                       return held && held->bytes.load() != 0 && held->is_pinned();
                   },
               .on_evict = [this](const SlotKey& key, std::monostate&&) { decide_locked(key); },
           }) {}

void FirstFrameRegistry::set_budget(long long max_bytes) {
    std::lock_guard guard(lock_);
    lru_.set_max_bytes(max_bytes);
}

long long FirstFrameRegistry::budget() const {
    std::lock_guard guard(lock_);
    return lru_.max_bytes();
}

long long FirstFrameRegistry::total_bytes() const {
    std::lock_guard guard(lock_);
    return lru_.total_bytes();
}

std::size_t FirstFrameRegistry::live_entry_count() const {
    std::lock_guard guard(lock_);
    const std::vector<SlotKey> keys = lru_.keys();
    return static_cast<std::size_t>(
        std::count_if(keys.begin(), keys.end(), [](const SlotKey& key) { return !key.expired(); }));
}

void FirstFrameRegistry::forget_destroyed_locked() {
    lru_.erase_if([](const SlotKey& key, const std::monostate&) { return key.expired(); });
}

void FirstFrameRegistry::decide_locked(const SlotKey& key) {
    const auto held = key.lock();
    if (!held || held->bytes.load() == 0) {
        return;
    }
    held->evict_token.store(++evict_seq_);
    decided_.push_back(EvictionDecision{held, evict_seq_});
}

std::vector<EvictionDecision> FirstFrameRegistry::touch(const std::shared_ptr<FirstFrameSlot>& slot,
                                                        long long added_bytes) {
    if (!slot) {
        return {};
    }
    std::lock_guard guard(lock_);
    forget_destroyed_locked();
    slot->evict_token.store(0);
    decided_.clear();
    const long long bytes = added_bytes != 0 ? added_bytes : slot->bytes.load();
    lru_.put(slot, std::monostate{}, bytes);
    return std::exchange(decided_, {});
}

void FirstFrameRegistry::evict(const std::vector<EvictionDecision>& victims) {
    for (const EvictionDecision& victim : victims) {
        const auto slot = victim.slot.lock();
        if (!slot) {
            continue;
        }
        std::lock_guard guard(slot->lock);
        if (slot->evict_token.load() != victim.token || slot->is_pinned()) {
            continue;
        }
        slot->drop_frame_locked();
        slot->evict_token.store(0);
    }
}

void FirstFrameRegistry::unregister(const std::shared_ptr<FirstFrameSlot>& slot) {
    std::lock_guard guard(lock_);
    forget_destroyed_locked();
    if (slot) {
        lru_.pop(slot);
        slot->evict_token.store(0);
    }
}

}  // namespace pet::media
