// One capsule frame with its content layer warm (what every frame of a
// drag or a spring costs), one with the layer rebuilt (a new minute), and
// the row plan of a 50 000-character custom text, whose cut must stay
// logarithmic. Targets: 0.5 ms, 5 ms and 1 ms.
#include <QApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "pet/island/dynamic_island.h"
#include "pet/island/island_fonts.h"
#include "pet/island/row_layout.h"
#include "tests/island/memory_island_config.h"
#include "tests/support/bench_figures.h"

namespace {

void report(const char* name, const pet::test::BenchFigures& figures, double target_ms) {
    std::printf("%-28s median %.3f ms  p95 %.3f ms  worst %.3f ms  (target %.1f ms)\n", name,
                figures.median_ms, figures.p95_ms, figures.worst_ms, target_ms);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rounds = pet::test::rounds_argument(argc, argv, 500);
    namespace island = pet::island;

    auto config = std::make_shared<pet::testing::MemoryConfig>();
    config->data["dynamic_island"] = {{"x", 800}, {"y", 300}};
    island::DynamicIsland window(config, nullptr);
    window.set_screen_areas([](int, int) {
        return std::optional<island::IRect>({0, 0, 1920, 1040});
    });
    window.show();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);

    report("paint, warm layer",
           pet::test::measure_rounds(rounds, [&](int) { window.render(&frame); }), 0.5);
    report("paint, layer rebuilt",
           pet::test::measure_rounds(rounds,
                                     [&](int round) {
                                         const std::string minute =
                                             island::clock_text(round / 60 % 24, round % 60);
                                         window.set_clock([minute] { return minute; });
                                         window.render(&frame);
                                     }),
           5.0);

    island::FontLayers fonts;
    fonts.set_base(window.font());
    const island::RowFonts row_fonts{
        fonts.metrics(island::FontLayer::Primary), fonts.metrics(island::FontLayer::Value),
        fonts.metrics(island::FontLayer::Label), fonts.metrics(island::FontLayer::Name)};
    const std::string custom(50000, 'x');
    const std::vector<island::InfoSeg> row{{island::KIND_PRIMARY, "primary", "", custom, custom,
                                            "ok", island::PRIMARY_ELIDE_PX, "", ""}};
    report("row plan, 50 000 characters",
           pet::test::measure_rounds(rounds / 10 + 1,
                                     [&](int) {
                                         const auto plan = island::plan_info_row(
                                             row, 53, 37, "小黑", 400, row_fonts);
                                         if (plan.width <= 0) {
                                             std::abort();
                                         }
                                     }),
           1.0);
    return 0;
}
