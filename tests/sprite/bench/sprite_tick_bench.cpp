// One simulation tick of the most sprites one window can hold: 129 pets and
// the island on two screens of different heights. A tick is the collision
// world, the throw physics, every sprite's advance and the painting of the
// sprites that changed into an offscreen image, as the overlay window does.
// Run: build-*/tests/motion/bench/bench_motion_sprite_tick
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>
#include <random>

#include "pet/sprite/sprite_collision_world.h"
#include "pet/sprite/sprite_physics.h"
#include "tests/sprite/sprite_scene.h"

namespace {

using pet::motion::InteractionState;
using pet::sprite::PetSprite;

constexpr int SPRITES = 129;
constexpr double DT = 0.016;
const QRectF MAIN_SCREEN(0, 0, 2560, 1392);
const QRectF SECOND_SCREEN(2560, 0, 1920, 1032);
const QRectF HOST_BOUNDS(0, 0, 4480, 1392);

struct Host {
    pet::testing::SpriteScene scene;
    pet::sprite::SpriteCollisionWorld world;
    pet::sprite::ThrowPhysicsController physics{HOST_BOUNDS};
    QImage surface{HOST_BOUNDS.size().toSize(), QImage::Format_ARGB32_Premultiplied};
    std::vector<bool> changed;
    std::mt19937 rng{42};

    // `moving`: a third of the pets fly, a third walk, the rest stand.
    // `piled`: every pet stands on the same spot, as restored pets do.
    explicit Host(bool moving, bool piled = false) {
        world.add_static_member(pet::motion::ISLAND_MEMBER_ID, 1080, 0, 400, 44,
                                pet::sprite::capsule_circles(1080, 0, 400, 44));
        std::uniform_real_distribution<double> x(0.0, 4300.0);
        std::uniform_real_distribution<double> y(100.0, 900.0);
        for (int i = 0; i < SPRITES; ++i) {
            // Standing pets on a grid, apart: touching ones would keep a
            // contact pending and the world solving.
            const QPointF at = piled ? QPointF(1800.0, 600.0)
                               : moving
                                   ? QPointF(x(rng), y(rng))
                                   : QPointF((i % 29) * 150.0 + 10.0, (i / 29) * 200.0 + 100.0);
            PetSprite& sprite = scene.add(at);
            sprite.set_bounds(HOST_BOUNDS);
            sprite.set_clamp_rects(QList<QRectF>{MAIN_SCREEN, SECOND_SCREEN});
            scene.library().clip("idle")->show_frame(0);
            const std::size_t index = changed.size();
            changed.push_back(false);
            sprite.set_dirty_callback(
                [this, index](const QRect&, const QRect&) { changed[index] = true; });
            if (moving && i % 3 == 1) {
                sprite.set_velocity(QPointF(i % 2 ? 80.0 : -80.0, 0.0));
            }
        }
        if (moving) {
            relaunch();
        }
        surface.fill(Qt::transparent);
    }

    // Landed pets are thrown again, so the scene stays busy however long
    // the benchmark runs.
    void relaunch() {
        std::uniform_real_distribution<double> v(-2500.0, 2500.0);
        const auto& sprites = scene.sprites();
        for (std::size_t i = 0; i < sprites.size(); i += 3) {
            if (sprites[i]->interaction_state() == InteractionState::Normal) {
                sprites[i]->set_interaction_state(InteractionState::Thrown);
                sprites[i]->set_velocity(QPointF(v(rng), -std::abs(v(rng))));
            }
        }
    }

    void tick() {
        const auto& sprites = scene.sprites();
        world.tick(sprites, DT);
        physics.tick(sprites, DT);
        QPainter painter(&surface);
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            if (sprites[i]->advance(DT) || changed[i]) {
                changed[i] = false;
                sprites[i]->paint(painter);
            }
        }
    }
};

void BM_SpriteTick129Moving(benchmark::State& state) {
    Host host(/*moving=*/true);
    for (auto _ : state) {
        host.relaunch();
        host.tick();
    }
    state.counters["solves"] = host.world.solved_ticks();
}
BENCHMARK(BM_SpriteTick129Moving)->Unit(benchmark::kMicrosecond);

// Every pet standing still: the world skips its solve and nothing repaints.
void BM_SpriteTick129Still(benchmark::State& state) {
    Host host(/*moving=*/false);
    host.tick();
    for (auto _ : state) {
        host.tick();
    }
    state.counters["solves"] = host.world.solved_ticks();
}
BENCHMARK(BM_SpriteTick129Still)->Unit(benchmark::kMicrosecond);

// The first tick after every pet was put on one spot: all 8,256 pairs of
// pets overlap at the same depth.
void BM_SpriteTick129Pile(benchmark::State& state) {
    std::unique_ptr<Host> host;
    for (auto _ : state) {
        state.PauseTiming();
        host.reset();
        host = std::make_unique<Host>(/*moving=*/false, /*piled=*/true);
        state.ResumeTiming();
        host->tick();
    }
    state.counters["solves"] = host->world.solved_ticks();
}
BENCHMARK(BM_SpriteTick129Pile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
