// Small value types and conversions shared by the motion cores.
#pragma once

#include <cmath>
#include <limits>

namespace pet::motion {

// A velocity, an offset or a pair of factors: two plain doubles.
struct Vec2 {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const Vec2&, const Vec2&) = default;
};

// Truncation towards zero that cannot invoke undefined behaviour: NaN
// gives 0 and values beyond the int range saturate.
inline int truncate_to_int(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double LO = static_cast<double>(std::numeric_limits<int>::min());
    constexpr double HI = static_cast<double>(std::numeric_limits<int>::max());
    if (value <= LO) {
        return std::numeric_limits<int>::min();
    }
    if (value >= HI) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(std::trunc(value));
}

}  // namespace pet::motion
