// Constants, member flags and records of the collision core. Positions and
// lengths are logical pixels (x right, y down), velocities px/s, an impulse
// is mass × px/s with mass 1.0 for a pet of the default size.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "pet/base/pet_scale.h"

namespace pet::motion {

inline constexpr double DEFAULT_RESTITUTION = 0.82;
inline constexpr double DEFAULT_FRICTION = 0.08;
inline constexpr double DEFAULT_MASS_SCALE = 1.0;
// Largest normal velocity change (px/s) one contact may give the lighter member.
inline constexpr double DEFAULT_IMPULSE_CAP = 9000.0;
// Contacts approaching slower than this are perfectly inelastic, so touching
// pets do not bounce.
inline constexpr double IMPULSE_MIN_APPROACH_SPEED = 80.0;
// The pet scale at which mass is 1.0: the default size.
inline constexpr double DEFAULT_BASE_SCALE = DEFAULT_PET_SCALE;
// A wall that gives back more than the approach speed to a pet that is not
// thrown, so a walking pet is clearly knocked off the island.
inline constexpr double STATIC_RESTITUTION = 1.3;
inline constexpr const char* ISLAND_MEMBER_ID = "island";

// Member flag bits; the values are shared with the island and the sprite world.
inline constexpr int FLAG_VISIBLE = 1;
inline constexpr int FLAG_THROWN = 2;
inline constexpr int FLAG_DRAGGING = 4;
inline constexpr int FLAG_SLINGSHOT_AIMING = 8;
inline constexpr int FLAG_LOCK_POSITION = 16;
inline constexpr int FLAG_NO_MOVE = 32;
inline constexpr int FLAG_MOUSE_THROUGH = 64;
inline constexpr int FLAG_AUTO_CURSOR_HIDDEN = 128;
inline constexpr int FLAG_PAUSED = 256;
inline constexpr int FLAG_COLLISION_ENABLED = 512;
inline constexpr int FLAG_PREDICTED_BOUNCE = 1024;
inline constexpr int FLAG_STATIC = 2048;

// Radii below this are raised to it by every test.
inline constexpr double MIN_CIRCLE_RADIUS = 0.0001;

struct Circle {
    double x = 0.0;
    double y = 0.0;
    double r = 0.0;
};

// A member's collision shape; empty means "no chain".
using CircleChain = std::vector<Circle>;

struct MemberState {
    std::string runtime_id;
    double x = 0.0;  // centre of the body rectangle
    double y = 0.0;
    double radius_x = 0.0;
    double radius_y = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    double mass = 1.0;  // <= 0 counts as immovable
    bool is_infinite_mass = false;
    int flags = FLAG_VISIBLE + FLAG_COLLISION_ENABLED;
    std::string instance_id;
    std::string character;
    double scale = DEFAULT_BASE_SCALE;
    double w = 0.0;
    double h = 0.0;
    CircleChain circles;
};

// Result of every contact test; the normal points from the first member to
// the second. A miss is all zeros.
struct Contact {
    bool collided = false;
    double nx = 0.0;
    double ny = 0.0;
    double overlap = 0.0;
    double contact_x = 0.0;
    double contact_y = 0.0;

    friend bool operator==(const Contact&, const Contact&) = default;
};

// A swept contact with the normalised time of first touch (0..1).
struct TimedContact {
    Contact contact;
    double t = 0.0;
};

struct ImpulseOutcome {
    double jn = 0.0;
    double dvx_a = 0.0;
    double dvy_a = 0.0;
    double dvx_b = 0.0;
    double dvy_b = 0.0;
};

struct Separation {
    double distance = 0.0;
    double dx_a = 0.0;
    double dy_a = 0.0;
    double dx_b = 0.0;
    double dy_b = 0.0;
};

// One solved pair of a snapshot.
struct ImpulseResult {
    int tick = 0;
    std::string pair;
    std::string a;
    std::string b;
    double nx = 0.0;
    double ny = 0.0;
    double j = 0.0;
    double sep = 0.0;
    double contact_x = 0.0;
    double contact_y = 0.0;
    int flags = 0;
    double ax = 0.0;
    double ay = 0.0;
    double bx = 0.0;
    double by = 0.0;
    double dvx_a = 0.0;
    double dvy_a = 0.0;
    double dvx_b = 0.0;
    double dvy_b = 0.0;
    double dx_a = 0.0;
    double dy_a = 0.0;
    double dx_b = 0.0;
    double dy_b = 0.0;
    double sep_dx_a = 0.0;
    double sep_dy_a = 0.0;
    double sep_dx_b = 0.0;
    double sep_dy_b = 0.0;
};

// What the solver did to one member over all its pairs.
struct MemberMotion {
    double dvx = 0.0;
    double dvy = 0.0;
    double dx = 0.0;
    double dy = 0.0;
};

// Pair key → consecutive solves in contact. The caller keeps it between ticks.
using OverlapHistory = std::map<std::string, int>;
using SweptContacts = std::map<std::string, Contact>;
using PairKeySet = std::set<std::string>;

}  // namespace pet::motion
