// The injectable random source of the pet's choices: uniform numbers in
// [0, 1), uniform integers from an inclusive range and equal-chance picks
// from a list. The next-animation roll and the wander planner draw from the
// same source, so one scripted source drives both in a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

namespace pet {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // Uniform integer in lo..hi, both included (lo <= hi).
    virtual int randint(int lo, int hi) = 0;
    // Uniform index in 0..count-1 (count >= 1): picks one element of a list.
    virtual std::size_t pick_index(std::size_t count) = 0;
    // Uniform number in [0, 1). The default builds it from randint, so a
    // scripted source only needs to override it where a test reads it.
    virtual double uniform() { return randint(0, UNIFORM_STEPS - 1) / double(UNIFORM_STEPS); }

  private:
    static constexpr int UNIFORM_STEPS = 1 << 30;
};

class StdRandomSource final : public RandomSource {
  public:
    StdRandomSource();
    explicit StdRandomSource(std::uint32_t seed) : engine_(seed) {}

    int randint(int lo, int hi) override;
    std::size_t pick_index(std::size_t count) override;
    double uniform() override;

  private:
    std::mt19937 engine_;
};

// The default generator, seeded once; one per thread so that no lock is needed.
RandomSource& default_random_source();

}  // namespace pet
