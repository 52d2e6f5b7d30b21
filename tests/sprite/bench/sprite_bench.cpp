// What a sprite costs per tick and per frame: the memoised paint bounds the
// window reads several times a tick, a frame rebuild (mirror, premultiply,
// smooth scale to 691 × 389) and the paint of a cached frame.
// Run: build-*/tests/motion/bench/bench_motion_sprite
#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "pet/sprite/pet_sprite.h"
#include "tests/sprite/fake_clip_library.h"

namespace {

using pet::motion::Facing;
using pet::sprite::PetSprite;
using pet::testing::FakeClipLibrary;

void BM_PaintBoundsStill(benchmark::State& state) {
    FakeClipLibrary library;
    PetSprite sprite(&library, QPointF(100, 100));
    sprite.set_probe_pose(state.range(0), 1.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sprite.paint_bounds());
    }
}
BENCHMARK(BM_PaintBoundsStill)->Arg(0)->Arg(45);

// A moving, tilted pet: every read after a move recomputes the bounds once.
void BM_PaintBoundsMovingTilted(benchmark::State& state) {
    FakeClipLibrary library;
    PetSprite sprite(&library, QPointF(100, 100));
    sprite.set_probe_pose(30.0, 0.5);
    double x = 100.0;
    for (auto _ : state) {
        x = x > 900.0 ? 100.0 : x + 1.0;
        sprite.set_pos(QPointF(x, 100.0));
        benchmark::DoNotOptimize(sprite.paint_bounds());
    }
}
BENCHMARK(BM_PaintBoundsMovingTilted);

// A new frame per paint, mirrored, at scale 0.72 and ratio 1.5.
void BM_FrameRebuildAndPaint(benchmark::State& state) {
    FakeClipLibrary library;
    auto* clip = library.add("idle", {pet::testing::fake_body_image(QRect(220, 90, 200, 240)),
                                      pet::testing::fake_body_image(QRect(230, 90, 200, 240))});
    PetSprite sprite(&library, QPointF(100, 100), Facing::Right);
    sprite.set_dpr(1.5);
    sprite.bind_clip("idle");
    QImage target(1200, 800, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        frame ^= 1;
        clip->show_frame(frame);
        QPainter painter(&target);
        sprite.paint(painter);
    }
}
BENCHMARK(BM_FrameRebuildAndPaint)->Unit(benchmark::kMicrosecond);

// An unchanged frame: the cached pixmap is drawn as it is.
void BM_PaintCachedFrame(benchmark::State& state) {
    FakeClipLibrary library;
    auto* clip = library.add("idle", {pet::testing::fake_body_image()});
    PetSprite sprite(&library, QPointF(100, 100));
    sprite.bind_clip("idle");
    clip->show_frame(0);
    QImage target(1200, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        sprite.paint(painter);
    }
}
BENCHMARK(BM_PaintCachedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
