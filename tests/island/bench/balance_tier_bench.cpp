// The capsule's pricing-tier text, asked on every content build: with the
// statutory-day lookups warm it must stay far below a frame. Measured at an
// ordinary working evening (one night to scan) and inside the National Day
// week of 2026 (a week of days off to scan). Target: 50 µs.
#include <QApplication>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "pet/island/dynamic_island.h"
#include "tests/island/memory_island_config.h"
#include "tests/support/bench_figures.h"

namespace {

void report(const char* name, const pet::test::BenchFigures& figures) {
    std::printf("%-34s median %.1f µs  p95 %.1f µs  worst %.1f µs  (target 50 µs)\n", name,
                figures.median_ms * 1000, figures.p95_ms * 1000, figures.worst_ms * 1000);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rounds = pet::test::rounds_argument(argc, argv, 20000);
    namespace island = pet::island;

    auto config = std::make_shared<pet::testing::MemoryConfig>();
    config->data["dynamic_island"] = {{"x", 800}, {"y", 300}, {"info_mode", "balance_tier"}};
    island::DynamicIsland window(config, nullptr);
    const QTimeZone beijing("Asia/Shanghai");
    const struct {
        const char* name;
        QDateTime at;
    } moments[] = {
        {"tier text, working evening", QDateTime(QDate(2026, 3, 10), QTime(19, 30), beijing)},
        {"tier text, National Day week", QDateTime(QDate(2026, 10, 2), QTime(10, 0), beijing)},
    };
    for (const auto& moment : moments) {
        window.set_wall_clock([at = moment.at] { return at; });
        window.balance_tier_display_text();  // warms the lookups
        std::size_t sink = 0;
        report(moment.name, pet::test::measure_rounds(rounds, [&](int) {
                   sink += window.balance_tier_display_text().size();
               }));
        if (sink == 0) {
            return 1;
        }
    }
    return 0;
}
