#include "pet/overlay/screen_layout.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace pet::overlay {

double rounded_dpr(double dpr) {
    if (!std::isfinite(dpr) || dpr == 0.0) {
        return 1.0;
    }
    return std::nearbyint(dpr * 1000.0) / 1000.0;
}

namespace {

std::vector<double> distinct_sorted(const std::vector<double>& dprs) {
    std::vector<double> out;
    for (double dpr : dprs) {
        const double rounded = rounded_dpr(dpr);
        if (std::find(out.begin(), out.end(), rounded) == out.end()) {
            out.push_back(rounded);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::vector<double> distinct_dprs(const std::vector<ScreenFacts>& screens) {
    std::vector<double> dprs;
    for (const ScreenFacts& screen : screens) {
        dprs.push_back(screen.dpr);
    }
    return distinct_sorted(dprs);
}

bool mixed_dpr(const std::vector<ScreenFacts>& screens) {
    return distinct_dprs(screens).size() > 1;
}

bool scaled_multi_screen(const std::vector<ScreenFacts>& screens) {
    if (screens.size() < 2) {
        return false;
    }
    return std::any_of(screens.begin(), screens.end(), [](const ScreenFacts& screen) {
        return std::abs(rounded_dpr(screen.dpr) - 1.0) > 0.000001;
    });
}

bool wants_multi_window(bool cross_screen_allowed, const std::vector<ScreenFacts>& screens,
                        bool macos) {
    if (!cross_screen_allowed) {
        return false;
    }
    return (macos && screens.size() > 1) || mixed_dpr(screens) || scaled_multi_screen(screens);
}

QString mixed_dpr_notice(const std::vector<double>& dprs, bool multi_window) {
    QStringList parts;
    for (double dpr : distinct_sorted(dprs)) {
        QString text = QString::number(dpr, 'g', 15);
        if (!text.contains('.') && !text.contains('e')) {
            text += QStringLiteral(".0");
        }
        parts << text;
    }
    const QString list = QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
    return multi_window
               ? QStringLiteral("多屏缩放不一致（DPR %1）：每块屏一张合成窗，跨屏照常直接拖过去")
                     .arg(list)
               : QStringLiteral(
                     "多屏缩放不一致（DPR %1）：没开「允许桌宠跨屏」，只开一张窗并退化为启动屏")
                     .arg(list);
}

QRect virtual_work_area(const std::vector<ScreenFacts>& screens) {
    QRect out;
    for (const ScreenFacts& screen : screens) {
        out = out.united(screen.available);
    }
    return out;
}

QRect desktop_bounds(const std::vector<ScreenFacts>& screens, std::optional<std::size_t> home,
                     bool multi_wanted) {
    if (home && *home < screens.size() && scaled_multi_screen(screens) && !multi_wanted) {
        return screens[*home].available;
    }
    return virtual_work_area(screens);
}

std::vector<std::pair<std::size_t, QRect>> activity_rects(const std::vector<ScreenFacts>& screens,
                                                          std::size_t home,
                                                          bool cross_screen_allowed, bool multi,
                                                          const QPoint& window_origin) {
    const bool others = cross_screen_allowed && !mixed_dpr(screens);
    std::vector<std::pair<std::size_t, QRect>> out;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (i != home && !others) {
            continue;
        }
        const QRect& area = screens[i].available;
        out.emplace_back(
            i, multi ? QRect(QPoint(0, 0), area.size()) : area.translated(-window_origin));
    }
    return out;
}

std::optional<std::size_t> screen_at_global(const std::vector<ScreenFacts>& screens,
                                            const QPointF& point) {
    const QPoint truncated(static_cast<int>(point.x()), static_cast<int>(point.y()));
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (screens[i].available.contains(truncated)) {
            return i;
        }
    }
    std::optional<std::size_t> best;
    double best_distance = 0.0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const QRect& area = screens[i].available;
        const double cx = area.left() + area.width() / 2.0;
        const double cy = area.top() + area.height() / 2.0;
        const double dx = cx - truncated.x();
        const double dy = cy - truncated.y();
        const double distance = dx * dx + dy * dy;
        if (!best || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

QPoint default_corner_pos(const QRect& bounds, const QSize& size) {
    return {bounds.left() + bounds.width() - 1 - size.width() - CORNER_MARGIN,
            bounds.top() + bounds.height() - 1 - size.height()};
}

}  // namespace pet::overlay
