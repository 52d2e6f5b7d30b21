#include "pet/overlay/tick_metrics.h"

#include <QString>

#include <algorithm>
#include <cstdlib>

#include "pet/base/logging.h"
#include "pet/base/perf_stats.h"
#include "pet/base/text_chars.h"

namespace pet::overlay {

bool tick_metrics_enabled_from(std::optional<std::string_view> value) {
    if (!value) {
        return true;
    }
    const QString word = QString::fromStdString(text::trimmed(*value)).toLower();
    return !(word == "0" || word == "false" || word == "no" || word == "off");
}

bool tick_metrics_enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("PET_TICK_METRICS");
        return tick_metrics_enabled_from(value ? std::optional<std::string_view>(value)
                                               : std::nullopt);
    }();
    return enabled;
}

TickMetrics::TickMetrics(TickClock clock, int window)
    : clock_(clock ? std::move(clock) : TickClock(perfstats::clock)),
      ring_(static_cast<std::size_t>(std::max(1, window)), 0.0),
      last_report_(clock_()) {}

std::optional<double> TickMetrics::note_tick_start() {
    const double now = clock_();
    std::optional<double> since;
    if (last_start_) {
        since = (now - *last_start_) * 1000.0;
    }
    last_start_ = now;
    return since;
}

void TickMetrics::note_interval(double ms) {
    ring_[static_cast<std::size_t>(write_)] = ms;
    write_ = (write_ + 1) % window();
    filled_ = std::min(filled_ + 1, window());
}

void TickMetrics::note_slow_tick(double ms, TickTier tier) {
    if (ms <= TICK_SLOW_MS) {
        return;
    }
    log::warning(QString("tick 慢帧 %1ms（阈值 %2ms）tier=T%3")
                     .arg(ms, 0, 'f', 1)
                     .arg(TICK_SLOW_MS, 0, 'f', 0)
                     .arg(tier_number(tier))
                     .toStdString());
}

void TickMetrics::maybe_report(TickTier tier, int nominal_ms) {
    const double now = clock_();
    if (filled_ == 0 || now - last_report_ < TICK_METRICS_REPORT_S) {
        return;
    }
    last_report_ = now;
    // Only the filled part: before the ring wraps, the zeros are not samples.
    std::vector<double> sorted(ring_.begin(), ring_.begin() + filled_);
    std::sort(sorted.begin(), sorted.end());
    const auto n = sorted.size();
    const auto at = [&](double share) {
        return sorted[std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * share))];
    };
    log::info(QString("tick 间隔 p50=%1ms p99=%2ms max=%3ms tier=T%4 标称=%5ms n=%6")
                  .arg(at(0.5), 0, 'f', 1)
                  .arg(at(0.99), 0, 'f', 1)
                  .arg(sorted.back(), 0, 'f', 1)
                  .arg(tier_number(tier))
                  .arg(nominal_ms)
                  .arg(n)
                  .toStdString());
}

}  // namespace pet::overlay
