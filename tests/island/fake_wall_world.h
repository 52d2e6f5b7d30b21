// A collision world that records what the island's wall writes into it.
#pragma once

#include <map>
#include <string>

#include "pet/island/island_collision_bridge.h"

namespace pet::testing {

class FakeWorld final : public island::WallWorld {
  public:
    void put_capsule(const std::string& id, const island::WallTarget& target) override {
        members[id] = target;
        ++writes;
    }
    void remove_member(const std::string& id) override {
        members.erase(id);
        ++writes;
    }
    int add_listener(Listener listener) override {
        listeners[++next_id] = std::move(listener);
        return next_id;
    }
    void remove_listener(int id) override { listeners.erase(id); }
    double static_hit_min_dv() const override { return min_dv; }

    void hit(const island::WallHit& event) {
        for (const auto& [id, listener] : listeners) {
            listener(event);
        }
    }

    std::map<std::string, island::WallTarget> members;
    std::map<int, Listener> listeners;
    int next_id = 0;
    int writes = 0;
    double min_dv = 60.0;
};

}  // namespace pet::testing
