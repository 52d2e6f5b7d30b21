#include "pet/media/first_frame_registry.h"

#include <algorithm>

namespace pet::media {

void FirstFrameSlot::set_image_locked(QImage frame) {
    image = std::move(frame);
    bytes.store(image.isNull() ? 0 : static_cast<long long>(image.width()) * image.height() * 4);
}

void FirstFrameSlot::drop_image_locked() {
    image = QImage();
    bytes.store(0);
}

FirstFrameRegistry& FirstFrameRegistry::instance() {
    static FirstFrameRegistry registry;
    return registry;
}

void FirstFrameRegistry::set_budget(long long max_bytes) {
    std::lock_guard guard(lock_);
    budget_ = std::max(0LL, max_bytes);
}

long long FirstFrameRegistry::budget() const {
    std::lock_guard guard(lock_);
    return budget_;
}

long long FirstFrameRegistry::total_bytes() const {
    std::lock_guard guard(lock_);
    return total_;
}

std::size_t FirstFrameRegistry::live_entry_count() const {
    std::lock_guard guard(lock_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [](const Entry& entry) { return !entry.slot.expired(); }));
}

void FirstFrameRegistry::subtract_and_erase(std::list<Entry>::iterator it) {
    total_ -= it->bytes;
    entries_.erase(it);
}

void FirstFrameRegistry::forget_locked(const std::shared_ptr<FirstFrameSlot>& slot) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        const auto held = it->slot.lock();
        if (!held || held == slot) {
            subtract_and_erase(it++);
        } else {
            ++it;
        }
    }
}

std::vector<EvictionDecision> FirstFrameRegistry::touch(const std::shared_ptr<FirstFrameSlot>& slot,
                                                        long long added_bytes) {
    std::vector<EvictionDecision> victims;
    if (!slot) {
        return victims;
    }
    std::lock_guard guard(lock_);
    forget_locked(slot);
    const long long bytes = added_bytes != 0 ? added_bytes : slot->bytes.load();
    entries_.push_back(Entry{slot, bytes});
    total_ += bytes;
    slot->evict_token.store(0);

    while (total_ > budget_ && entries_.size() > 1) {
        bool rescan = false;
        bool evicted = false;
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            const auto held = it->slot.lock();
            if (!held || held->bytes.load() == 0) {
                subtract_and_erase(it);
                rescan = true;
                break;
            }
            if (held->is_pinned()) {
                continue;
            }
            held->evict_token.store(++evict_seq_);
            victims.push_back(EvictionDecision{held, evict_seq_});
            subtract_and_erase(it);
            evicted = true;
            break;
        }
        if (!rescan && !evicted) {
            break;  // only pinned frames left: the budget is a soft limit
        }
    }
    return victims;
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
        slot->drop_image_locked();
        slot->evict_token.store(0);
    }
}

void FirstFrameRegistry::unregister(const std::shared_ptr<FirstFrameSlot>& slot) {
    std::lock_guard guard(lock_);
    forget_locked(slot);
    if (slot) {
        slot->evict_token.store(0);
    }
}

}  // namespace pet::media
