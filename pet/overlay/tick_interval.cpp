#include "pet/overlay/tick_interval.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace pet::overlay {

int tick_interval_ms(std::optional<double> rate_hz) {
    if (!rate_hz || !std::isfinite(*rate_hz) || *rate_hz < FAST_DISPLAY_HZ) {
        return FULL_SPEED_MAX_MS;
    }
    // Halves go to the even neighbour, like every other rounding here.
    const double ms = std::nearbyint(1000.0 / *rate_hz);
    return static_cast<int>(std::clamp(ms, 1.0, static_cast<double>(FULL_SPEED_MAX_MS)));
}

std::optional<double> highest_refresh_rate(const QList<QScreen*>& screens) {
    std::optional<double> best;
    for (QScreen* screen : screens) {
        if (!screen) {
            continue;
        }
        double rate = screen->refreshRate();
        if (!std::isfinite(rate) || rate < 0.0) {
            rate = 0.0;
        }
        best = std::max(best.value_or(0.0), rate);
    }
    return best;
}

std::optional<double> highest_screen_refresh_rate() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return std::nullopt;
    }
    return highest_refresh_rate(QGuiApplication::screens());
}

}  // namespace pet::overlay
