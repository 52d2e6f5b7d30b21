// What keeping an open bubble beside a wandering pet costs: one 16 ms tick
// of a pet that moves every tick, its follower told of each move (placing
// at most every 33 ms). Target: at most 2 % of one core, i.e. `core_share`
// at most 0.02 at 62.5 ticks a second.
// Run: build-*/tests/overlay/bench/bench_sprite_bubble_follow
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "pet/overlay/overlay_window.h"
#include "pet/overlay/sprite_bubble_follower.h"
#include "pet/overlay/tick_driver.h"
#include "pet/sprite/pet_sprite.h"
#include "tests/sprite/fake_clip_library.h"

namespace {

using pet::overlay::OverlayWindow;
using pet::overlay::SpriteBubbleFollower;
using pet::overlay::TickDriver;

constexpr double TICK_S = 0.016;

void BM_FollowWanderingPet(benchmark::State& state) {
    TickDriver driver;
    OverlayWindow window(&driver);
    pet::testing::FakeClipLibrary library("bench");
    QImage frame(pet::media::CANVAS_W, pet::media::CANVAS_H, QImage::Format_ARGB32);
    frame.fill(Qt::transparent);
    QPainter(&frame).fillRect(QRect(60, 60, 120, 120), Qt::red);
    library.add("idle", {frame});
    pet::sprite::PetSprite sprite(&library, QPointF(300, 300), pet::motion::Facing::Left, 1.0);
    sprite.bind_clip("idle");
    library.clip("idle")->show_frame(0);
    window.add_sprite(&sprite);
    double now = 1000.0;
    SpriteBubbleFollower follower(&window, &sprite, "classic_top", {}, [&now] { return now; });
    follower.show(QStringLiteral("一边走一边说话的气泡"), 3600000);
    double dx = 2.0;
    for (auto _ : state) {
        now += TICK_S;
        QPointF pos = sprite.pos() + QPointF(dx, 0);
        if (pos.x() > 700 || pos.x() < 100) {
            dx = -dx;
        }
        sprite.set_pos(pos);
        follower.sprite_moved(sprite);
        QCoreApplication::processEvents();
    }
    // Seconds of CPU per second of wandering.
    state.counters["core_share"] =
        benchmark::Counter(double(state.iterations()) * TICK_S,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FollowWanderingPet)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
