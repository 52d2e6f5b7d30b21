// How many clips the behaviour of all pets may bind in one tick. A bind
// starts a decoder and its reader on the GUI thread; with many pets whose
// states end together (all restored at once, so their first clips end at
// once too) one tick would bind them all and hold the event loop for
// seconds, input and a termination request included. Pets over the
// allowance keep their last frame and wait their turn: oldest waiters
// first, visible pets before hidden ones. User-driven binds (drag, throw,
// click, menus) never wait. GUI thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace pet::sprite {

class PetSprite;

inline constexpr int CLIP_BINDS_PER_TICK = 4;

class ClipBindBudget {
  public:
    explicit ClipBindBudget(int per_tick = CLIP_BINDS_PER_TICK);

    // The start of a tick: a fresh allowance, held first for the pets that
    // waited longest. A pet that did not ask during the last tick (it was
    // removed, or bound another way) leaves the queue.
    void refill();
    // Whether `sprite` may bind now; a yes uses one bind of this tick. A
    // no keeps (or gives) the pet its place in the queue.
    bool take(const PetSprite& sprite);

    int left() const { return left_; }
    std::size_t waiting() const { return waiters_.size(); }

  private:
    struct Waiter {
        std::uint64_t ticket = 0;
        bool visible = true;
        bool asked = true;
    };
    void wait(const PetSprite& sprite);

    int per_tick_;
    int left_;
    std::uint64_t next_ticket_ = 0;
    std::unordered_map<const PetSprite*, Waiter> waiters_;
    // The waiters this tick's allowance is held for.
    std::vector<const PetSprite*> held_for_;
};

}  // namespace pet::sprite
