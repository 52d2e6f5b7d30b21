#include "pet/motion/collision_shapes.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace pet::motion {
namespace {

constexpr double COINCIDENT_EPSILON = 0.000001;
constexpr double MIN_BASE_RADIUS = 0.0001;
constexpr double MASS_MIN = 0.5;
constexpr double MASS_MAX = 2.5;
constexpr double SWEPT_MIN_MOTION_SQ = 1e-12;
constexpr double SWEPT_NOMINAL_OVERLAP = 1.0;

double floored_radius(double r) {
    return std::max(r, MIN_CIRCLE_RADIUS);
}

Contact deepest_circle_overlap(const CircleChain& chain1, Vec2 off1, const CircleChain& chain2,
                               Vec2 off2, PairHashDirection& hash) {
    Contact best;
    for (const Circle& c1 : chain1) {
        const double x1 = c1.x + off1.x;
        const double y1 = c1.y + off1.y;
        const double r1 = floored_radius(c1.r);
        for (const Circle& c2 : chain2) {
            const double x2 = c2.x + off2.x;
            const double y2 = c2.y + off2.y;
            const double r2 = floored_radius(c2.r);
            const double dx = x2 - x1;
            const double dy = y2 - y1;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d >= r1 + r2) {
                continue;
            }
            const double overlap = r1 + r2 - d;
            if (best.collided && !(overlap > best.overlap)) {
                continue;
            }
            Vec2 n = d < COINCIDENT_EPSILON ? hash.get() : Vec2{dx / d, dy / d};
            const double sx1 = x1 + n.x * r1;
            const double sy1 = y1 + n.y * r1;
            const double sx2 = x2 - n.x * r2;
            const double sy2 = y2 - n.y * r2;
            best = Contact{true, n.x, n.y, overlap, (sx1 + sx2) / 2.0, (sy1 + sy2) / 2.0};
        }
    }
    return best;
}

}  // namespace

double calculate_mass(double radius_x, double radius_y, std::optional<double> base_radius_x,
                      std::optional<double> base_radius_y, double scale,
                      double collision_mass_scale) {
    double raw;
    if (base_radius_x && base_radius_y && *base_radius_x > MIN_BASE_RADIUS &&
        *base_radius_y > MIN_BASE_RADIUS) {
        raw = radius_x * radius_y / (*base_radius_x * *base_radius_y) * collision_mass_scale;
    } else {
        const double relative = scale / DEFAULT_BASE_SCALE;
        raw = collision_mass_scale * relative * relative;
    }
    return std::clamp(raw, MASS_MIN, MASS_MAX);
}

std::string pair_key(std::string_view id_a, std::string_view id_b) {
    // std::string_view compares chars as unsigned, which for UTF-8 is
    // code-point order.
    const bool a_first = id_a <= id_b;
    std::string key;
    key.reserve(id_a.size() + id_b.size() + 1);
    key.append(a_first ? id_a : id_b);
    key.push_back('|');
    key.append(a_first ? id_b : id_a);
    return key;
}

Vec2 stable_hash_direction(std::string_view id_a, std::string_view id_b) {
    const bool a_first = id_a <= id_b;
    const std::string_view first = a_first ? id_a : id_b;
    const std::string_view second = a_first ? id_b : id_a;
    QByteArray key;
    key.append(first.data(), static_cast<qsizetype>(first.size()));
    key.append("--");
    key.append(second.data(), static_cast<qsizetype>(second.size()));
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    const auto byte = [&](int i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(digest[i]));
    };
    const std::uint32_t v = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
    const double degrees = static_cast<double>(v % 360000U) / 1000.0;
    const double radians = degrees * std::numbers::pi / 180.0;
    const Vec2 u{std::cos(radians), std::sin(radians)};
    return a_first ? u : Vec2{-u.x, -u.y};
}

CircleChain circles_from_rect(double left, double top, double width, double height) {
    width = std::max(width, 0.0);
    height = std::max(height, 0.0);
    const double r = std::min(width, height) / 2.0;
    const double cx = left + width / 2.0;
    const double cy = top + height / 2.0;
    if (width >= height) {
        return {{left + r, cy, r}, {cx, cy, r}, {left + width - r, cy, r}};
    }
    return {{cx, top + r, r}, {cx, cy, r}, {cx, top + height - r, r}};
}

double circle_chain_min_gap(const CircleChain& circles1, const CircleChain& circles2,
                            double limit) {
    double best = limit;
    for (const Circle& c1 : circles1) {
        for (const Circle& c2 : circles2) {
            const double dx = c2.x - c1.x;
            const double dy = c2.y - c1.y;
            const double gap =
                std::sqrt(dx * dx + dy * dy) - (floored_radius(c1.r) + floored_radius(c2.r));
            if (gap < best) {
                best = gap;
                if (best <= 0.0) {
                    return best;
                }
            }
        }
    }
    return best;
}

Contact check_collision_circles(const CircleChain& circles1, const CircleChain& circles2,
                                std::string_view id1, std::string_view id2) {
    PairHashDirection hash(id1, id2);
    return deepest_circle_overlap(circles1, {}, circles2, {}, hash);
}

TimedContact swept_circle_chain_collision_at_t(const CircleChain& a_prev, const CircleChain& a_curr,
                                               const CircleChain& b_prev,
                                               const CircleChain& b_curr) {
    TimedContact best;
    const std::size_t count_a = std::min(a_prev.size(), a_curr.size());
    const std::size_t count_b = std::min(b_prev.size(), b_curr.size());
    for (std::size_t i = 0; i < count_a; ++i) {
        const Circle& ap = a_prev[i];
        const Circle& ac = a_curr[i];
        const double move_ax = ac.x - ap.x;
        const double move_ay = ac.y - ap.y;
        for (std::size_t k = 0; k < count_b; ++k) {
            const Circle& bp = b_prev[k];
            const Circle& bc = b_curr[k];
            // In B's frame: A starts at s and moves by delta.
            const double sx = ap.x - bp.x;
            const double sy = ap.y - bp.y;
            const double delta_x = move_ax - (bc.x - bp.x);
            const double delta_y = move_ay - (bc.y - bp.y);
            const double radius_sum = floored_radius(ac.r) + floored_radius(bc.r);
            const double qa = delta_x * delta_x + delta_y * delta_y;
            if (qa <= SWEPT_MIN_MOTION_SQ) {
                continue;
            }
            const double qb = 2.0 * (sx * delta_x + sy * delta_y);
            const double qc = sx * sx + sy * sy - radius_sum * radius_sum;
            if (qc <= 0.0) {
                continue;  // already touching: the overlap test handles it
            }
            const double disc = qb * qb - 4.0 * qa * qc;
            if (disc < 0.0) {
                continue;
            }
            // The earlier root is the first touch; the closest approach would
            // give a sideways normal for a body passing straight through.
            const double t = (-qb - std::sqrt(disc)) / (2.0 * qa);
            if (!(t >= 0.0 && t <= 1.0)) {
                continue;
            }
            if (best.contact.collided && !(t < best.t)) {
                continue;
            }
            const double px = sx + delta_x * t;
            const double py = sy + delta_y * t;
            const double p_len = std::sqrt(px * px + py * py);
            Vec2 n;
            if (p_len <= COINCIDENT_EPSILON) {
                const double delta_len = std::sqrt(qa);
                n = {delta_x / delta_len, delta_y / delta_len};
            } else {
                n = {-px / p_len, -py / p_len};
            }
            best.t = t;
            best.contact = Contact{
                true, n.x, n.y, SWEPT_NOMINAL_OVERLAP, ap.x + move_ax * t, ap.y + move_ay * t};
        }
    }
    return best;
}

Contact swept_circle_chain_collision(const CircleChain& a_prev, const CircleChain& a_curr,
                                     const CircleChain& b_prev, const CircleChain& b_curr) {
    return swept_circle_chain_collision_at_t(a_prev, a_curr, b_prev, b_curr).contact;
}

namespace {

Contact ellipse_contact(double x1, double y1, double rx1, double ry1, double x2, double y2,
                        double rx2, double ry2, PairHashDirection& hash) {
    rx1 = floored_radius(rx1);
    ry1 = floored_radius(ry1);
    rx2 = floored_radius(rx2);
    ry2 = floored_radius(ry2);
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double sum_x = rx1 + rx2;
    const double sum_y = ry1 + ry2;
    if (std::abs(dx) >= sum_x || std::abs(dy) >= sum_y) {
        return {};
    }
    const double qx = dx / sum_x;
    const double qy = dy / sum_y;
    const double q_sq = qx * qx + qy * qy;
    if (q_sq >= 1.0) {
        return {};
    }
    Vec2 n;
    double overlap;
    if (std::sqrt(q_sq) < COINCIDENT_EPSILON) {
        n = hash.get();
        overlap = std::min(sum_x, sum_y);
    } else {
        const double d = std::sqrt(dx * dx + dy * dy);
        n = d < COINCIDENT_EPSILON ? hash.get() : Vec2{dx / d, dy / d};
        const double e1 = std::sqrt((rx1 * n.x) * (rx1 * n.x) + (ry1 * n.y) * (ry1 * n.y));
        const double e2 = std::sqrt((rx2 * n.x) * (rx2 * n.x) + (ry2 * n.y) * (ry2 * n.y));
        overlap = std::max(0.0, e1 + e2 - d);
    }
    return Contact{true, n.x, n.y, overlap, x1 + n.x * rx1, y1 + n.y * ry1};
}

}  // namespace

Contact check_collision_ellipse(double x1, double y1, double rx1, double ry1, double x2, double y2,
                                double rx2, double ry2, std::string_view id1,
                                std::string_view id2) {
    PairHashDirection hash(id1, id2);
    return ellipse_contact(x1, y1, rx1, ry1, x2, y2, rx2, ry2, hash);
}

Contact check_collision_members(const MemberState& a, const MemberState& b) {
    return check_collision_members_shifted(a, {}, b, {});
}

Contact check_collision_members_shifted(const MemberState& a, Vec2 offset_a, const MemberState& b,
                                        Vec2 offset_b) {
    PairHashDirection hash(a.runtime_id, b.runtime_id);
    return check_collision_members_shifted(a, offset_a, b, offset_b, hash);
}

Contact check_collision_members_shifted(const MemberState& a, Vec2 offset_a, const MemberState& b,
                                        Vec2 offset_b, PairHashDirection& hash) {
    const double ax = a.x + offset_a.x;
    const double ay = a.y + offset_a.y;
    const double bx = b.x + offset_b.x;
    const double by = b.y + offset_b.y;
    if (!a.circles.empty() && !b.circles.empty()) {
        if (std::abs(bx - ax) >= a.radius_x + b.radius_x ||
            std::abs(by - ay) >= a.radius_y + b.radius_y) {
            return {};
        }
        return deepest_circle_overlap(a.circles, offset_a, b.circles, offset_b, hash);
    }
    return ellipse_contact(ax, ay, a.radius_x, a.radius_y, bx, by, b.radius_x, b.radius_y, hash);
}

}  // namespace pet::motion
