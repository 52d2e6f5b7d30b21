// Reproducible crowds of collision members for the randomised solver test
// and the solver benchmark: pets of varied sizes scattered over a desktop so
// that many of them overlap, some moving, some thrown, some dragged, plus
// the island as a static member.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "pet/motion/collision_shapes.h"
#include "pet/motion/collision_types.h"

namespace pet::motion::testing {

inline MemberState pet_member(const std::string& id, double left, double top, double width,
                              double height, double scale) {
    MemberState m;
    m.runtime_id = id;
    m.x = left + width / 2.0;
    m.y = top + height / 2.0;
    m.radius_x = width / 2.0;
    m.radius_y = height / 2.0;
    m.w = width;
    m.h = height;
    m.scale = scale;
    m.mass = calculate_mass(m.radius_x, m.radius_y, std::nullopt, std::nullopt, scale);
    m.circles = circles_from_rect(left, top, width, height);
    return m;
}

// `pets` pets, plus a coincident twin of every 17th pet when `twins`, plus
// the island when `island`.
inline std::vector<MemberState> random_members(std::uint32_t seed, int pets, bool twins = true,
                                               bool island = true) {
    constexpr double area_width = 2560.0;
    constexpr double area_height = 1400.0;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<MemberState> members;
    for (int i = 1; i <= pets; ++i) {
        const double scale = 0.4 + unit(rng) * 0.9;
        const double width = 160.0 * scale;
        const double height = 200.0 * scale;
        MemberState m =
            pet_member("pet-sprite-" + std::to_string(i), unit(rng) * (area_width - width),
                       unit(rng) * (area_height - height), width, height, scale);
        const double roll = unit(rng);
        if (roll < 0.3) {
            m.vx = (unit(rng) - 0.5) * 8000.0;
            m.vy = (unit(rng) - 0.5) * 8000.0;
            m.flags |= FLAG_THROWN;
        } else if (roll < 0.5) {
            m.vx = (unit(rng) - 0.5) * 300.0;
        } else if (roll < 0.55) {
            m.is_infinite_mass = true;
            m.flags |= FLAG_DRAGGING;
            m.vx = (unit(rng) - 0.5) * 3000.0;
        }
        if (twins && i % 17 == 0) {
            // A pair of coincident centres exercises the hash direction.
            MemberState twin = m;
            twin.runtime_id += "-twin";
            members.push_back(twin);
        }
        members.push_back(std::move(m));
    }
    if (!island) {
        return members;
    }
    MemberState wall;
    wall.runtime_id = ISLAND_MEMBER_ID;
    wall.x = area_width / 2.0;
    wall.y = 40.0;
    wall.radius_x = 200.0;
    wall.radius_y = 40.0;
    wall.is_infinite_mass = true;
    wall.flags |= FLAG_STATIC;
    wall.circles = circles_from_rect(wall.x - 200.0, 0.0, 400.0, 80.0);
    members.push_back(std::move(wall));
    return members;
}

}  // namespace pet::motion::testing
