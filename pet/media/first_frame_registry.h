// The process-wide registry that keeps the decoded first frames of WebM
// clips within a byte budget, evicting the least recently used ones but
// never pinned frames (interaction animations, and the idle animations a
// thrown pet will land in).
//
// Lock order: a clip's first-frame lock, then the registry lock; never the
// other way round. Touch decides under the registry lock and returns its
// victims; the caller evicts them after releasing its own first-frame lock,
// and eviction takes one victim's lock at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "pet/base/byte_budget_lru.h"
#include "pet/media/decoded_frames.h"

namespace pet::media {

// What a clip keeps of its first frame. Clips own theirs through a
// shared_ptr; the registry only holds weak references, so a destroyed clip
// simply drops out.
struct FirstFrameSlot {
    std::mutex lock;  // the clip's first-frame lock; guards `frame`
    // Frame 0 cut to its visible box (a null image when none): a character
    // fills about a fifth of its canvas, so the budget holds five times as
    // many first frames as whole ones.
    VisibleFrame frame;
    // Bytes of `frame`'s image, readable without the lock.
    std::atomic<long long> bytes{0};
    // Number of a pending eviction decision, 0 when none.
    std::atomic<std::uint64_t> evict_token{0};
    std::atomic<bool> pinned{false};          // interaction clips
    std::atomic<bool> landing_pinned{false};  // idle clips while the pet flies

    bool is_pinned() const { return pinned.load() || landing_pinned.load(); }
    // With `lock` held.
    bool has_frame_locked() const { return !frame.image.isNull(); }
    void set_frame_locked(VisibleFrame part);
    void drop_frame_locked();
};

struct EvictionDecision {
    std::weak_ptr<FirstFrameSlot> slot;
    std::uint64_t token = 0;
};

class FirstFrameRegistry {
  public:
    static constexpr long long DEFAULT_BUDGET_BYTES = 33554432;  // until the application sets it

    static FirstFrameRegistry& instance();
    FirstFrameRegistry();

    // Nothing is evicted now: the next touch evicts down to the budget.
    void set_budget(long long max_bytes);
    long long budget() const;
    long long total_bytes() const;
    // Entries whose clip still exists (for the memory diagnostics).
    std::size_t live_entry_count() const;

    // Records the clip as most recently used (with `added_bytes`, or its
    // current size when 0) and returns the eviction victims.
    std::vector<EvictionDecision> touch(const std::shared_ptr<FirstFrameSlot>& slot,
                                        long long added_bytes = 0);
    // Carries the decisions out, each under its victim's own lock; a victim
    // touched again since, or pinned now, keeps its frame.
    static void evict(const std::vector<EvictionDecision>& victims);
    void unregister(const std::shared_ptr<FirstFrameSlot>& slot);

  private:
    // Entries are keyed by the slot's control block, so a destroyed clip's
    // entry is never mistaken for a new clip at the same address.
    using SlotKey = std::weak_ptr<FirstFrameSlot>;
    using Lru = ByteBudgetLru<SlotKey, std::monostate, std::owner_less<SlotKey>>;

    // Drops every entry whose slot is gone.
    void forget_destroyed_locked();
    // The eviction callback: a victim for a slot that still holds a frame.
    void decide_locked(const SlotKey& key);

    mutable std::mutex lock_;
    Lru lru_;
    std::uint64_t evict_seq_ = 0;
    std::vector<EvictionDecision> decided_;  // filled by the callback during a touch
};

}  // namespace pet::media
