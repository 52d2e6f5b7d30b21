// The injectable random source of the wander planner: uniform integers from
// an inclusive range and an equal-chance pick from a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

namespace pet::motion {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // Uniform integer in lo..hi, both included (lo <= hi).
    virtual int randint(int lo, int hi) = 0;
    // Uniform index in 0..count-1 (count >= 1): picks one element of a list.
    virtual std::size_t pick_index(std::size_t count) = 0;
};

class StdRandomSource final : public RandomSource {
  public:
    StdRandomSource();
    explicit StdRandomSource(std::uint32_t seed) : engine_(seed) {}

    int randint(int lo, int hi) override;
    std::size_t pick_index(std::size_t count) override;

  private:
    std::mt19937 engine_;
};

// The default generator, seeded once; one per thread so that no lock is needed.
RandomSource& default_random_source();

}  // namespace pet::motion
