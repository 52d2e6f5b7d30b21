// What one behaviour tick of a full overlay costs: 129 pets of one
// character on a wide desktop, at 60 ticks a second, with 2-second
// animations so that ends, rolls, walks and rebinds happen along the way.
// Run: build-*/tests/motion/bench/bench_motion_behavior
#include <benchmark/benchmark.h>
#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <vector>

#include "pet/sprite/behavior_controller.h"
#include "tests/sprite/behavior_fixture.h"

namespace {

using pet::sprite::BehaviorController;
using pet::sprite::PetSprite;

void BM_BehaviorTick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    pet::testing::BehaviorCharacter character;
    character.duration = 2.0;
    auto library = pet::testing::make_behavior_library(character);
    pet::StdRandomSource rng(129);
    pet::testing::RecordingPrewarmQueue queue;
    const QRect desktop(0, 0, 5760, 1080);
    BehaviorController controller(desktop, &rng);
    controller.set_prewarm_queue(&queue);
    std::vector<std::unique_ptr<PetSprite>> owned;
    std::vector<PetSprite*> sprites;
    for (int i = 0; i < count; ++i) {
        owned.push_back(std::make_unique<PetSprite>(
            library.get(), QPointF(40.0 * i, 500.0),
            i % 2 ? pet::motion::Facing::Left : pet::motion::Facing::Right));
        sprites.push_back(owned.back().get());
    }
    constexpr double DT = 1.0 / 60.0;
    controller.tick(sprites, DT);
    const bool advance = state.range(1) != 0;
    for (auto _ : state) {
        controller.tick(sprites, DT);
        if (advance) {
            // The window's integration of the velocities set here.
            for (PetSprite* sprite : sprites) {
                sprite->advance(DT);
            }
        }
        library->lookups.clear();  // the fake's call log would grow without bound
    }
    state.SetLabel(advance ? "behaviour tick + advance" : "behaviour tick");
}
BENCHMARK(BM_BehaviorTick)->Args({129, 0})->Args({129, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
