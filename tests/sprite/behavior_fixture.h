// Shared pieces of the behaviour tests: a small character whose pools come
// from its folders, and a queue that records warm-up jobs instead of
// running them.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/prewarm_worker.h"
#include "tests/motion/scripted_behavior_random.h"
#include "tests/sprite/fake_clip_library.h"

namespace pet::testing {

class RecordingPrewarmQueue final : public sprite::PrewarmQueue {
  public:
    std::vector<std::function<void()>> jobs;
    void submit(std::function<void()> job) override { jobs.push_back(std::move(job)); }
    void run_all() {
        for (auto& job : jobs) {
            job();
        }
    }
};

// One name per pool, placed in the folder that sorts it there. Durations
// are the planned seconds of each animation (1 s unless set).
struct BehaviorCharacter {
    std::vector<std::string> idles = {"idle_a", "idle_b"};
    std::vector<std::string> turns = {"turn_a"};
    std::vector<std::string> moves = {"walk_a"};
    std::vector<std::string> clicks = {"click_a", "click_b"};
    std::vector<std::string> acts = {"act_a", "act_b"};
    std::vector<std::string> drags = {"drag_a"};
    double duration = 1.0;
};

inline std::unique_ptr<FakeClipLibrary> make_behavior_library(const BehaviorCharacter& ch = {}) {
    auto library = std::make_unique<FakeClipLibrary>();
    const auto add_all = [&](const std::vector<std::string>& names, const std::string& folder) {
        for (const std::string& name : names) {
            library->add(name, {fake_body_image()});
            library->set_folder(name, folder);
            library->set_duration(name, ch.duration);
        }
    };
    add_all(ch.idles, "idle");
    add_all(ch.turns, "turn");
    add_all(ch.moves, "move");
    add_all(ch.clicks, "click");
    add_all(ch.acts, "random");
    add_all(ch.drags, "drag");
    return library;
}

// The inward facing the controller computes for a sprite without a body box.
inline std::optional<motion::Facing> expected_inward(const sprite::PetSprite& sprite,
                                                     const QRect& bounds) {
    const QRect r = sprite.rect();
    return motion::inward_facing_of(sprite.pos(), {0.0, 0.0, double(r.width()), double(r.height())},
                                    bounds, media::MOVE_MARGIN);
}

}  // namespace pet::testing
