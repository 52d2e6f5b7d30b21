#include "pet/chat_windows/chat_window_placement.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace pet::chat_windows {

namespace {

// Area of the intersection of two rectangles; 0 when they are disjoint.
long long overlap_area(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : static_cast<long long>(both.width()) * both.height();
}

// Half a size rounded down.
int floor_half(int value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace

std::array<QPoint, 4> candidate_points_near_pet(const QRect& pet_rect, const QSize& size, int gap) {
    const QPoint centre = pet_rect.center();
    const int w = size.width();
    const int h = size.height();
    const int side_y = centre.y() - floor_half(h);
    const int middle_x = centre.x() - floor_half(w);
    return {
        QPoint(pet_rect.left() + pet_rect.width() + gap, side_y),
        QPoint(pet_rect.left() - w - gap, side_y),
        QPoint(middle_x, pet_rect.top() + pet_rect.height() + gap),
        QPoint(middle_x, pet_rect.top() - h - gap),
    };
}

QPoint clamp_point(const QPoint& point, const QSize& size, const QRect& available) {
    const int x = std::max(
        available.left(), std::min(point.x(), available.left() + available.width() - size.width()));
    const int y = std::max(
        available.top(), std::min(point.y(), available.top() + available.height() - size.height()));
    return {x, y};
}

QPoint best_position_near_pet(const QRect& pet_rect, const QSize& size, const QRect& available,
                              int gap) {
    const std::array<QPoint, 4> candidates = candidate_points_near_pet(pet_rect, size, gap);
    for (const QPoint& point : candidates) {
        if (available.contains(QRect(point, size))) {
            return point;
        }
    }
    QPoint best;
    std::tuple<long long, long long, std::size_t> best_rank{-1, -1, 0};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const QPoint clamped = clamp_point(candidates[i], size, available);
        const long long moved =
            std::llabs(static_cast<long long>(clamped.x()) - candidates[i].x()) +
            std::llabs(static_cast<long long>(clamped.y()) - candidates[i].y());
        const std::tuple<long long, long long, std::size_t> rank{
            overlap_area(QRect(clamped, size), pet_rect), moved, i};
        if (i == 0 || rank < best_rank) {
            best_rank = rank;
            best = clamped;
        }
    }
    return best;
}

int modern_chat_width_for_work_area(int window_width, int work_area_width, int minimum_width) {
    const int room = work_area_width - 140;
    if (work_area_width < 1000 && window_width > room) {
        return std::max(room, minimum_width);
    }
    return window_width;
}

}  // namespace pet::chat_windows
