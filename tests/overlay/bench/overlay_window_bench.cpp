// The overlay window's two hot paths: the per-pixel hit test, which the
// click-through controller calls every 10 ms while the cursor is over the
// window (target: at most 20 µs with 129 pets), and one tick's advance and
// paint of the dirty region with 10 moving pets.
// Run: build-*/tests/overlay/bench/bench_overlay_window
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "pet/overlay/overlay_window.h"
#include "pet/overlay/tick_driver.h"
#include "pet/sprite/pet_sprite.h"
#include "tests/sprite/fake_clip_library.h"

namespace {

using pet::overlay::OverlayWindow;
using pet::overlay::TickDriver;
using pet::sprite::PetSprite;

constexpr int MANY = 129;
const QRect DESKTOP(0, 0, 4480, 1392);

// Paints straight away instead of posting an update, so that the tick's
// paint is inside the measured time.
class PaintingWindow : public OverlayWindow {
  public:
    using OverlayWindow::OverlayWindow;
    void request_repaint(const QRegion& region) override { pending += region; }
    void flush() {
        if (!pending.isEmpty()) {
            repaint(pending);
            pending = QRegion();
        }
    }
    QRegion pending;
    long paints = 0;

  protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        OverlayWindow::paintEvent(event);
    }
};

struct Scene {
    TickDriver driver{nullptr,
                      {.power_probe = [] { return true; },
                       .refresh_rate = [] { return 60.0; },
                       .metrics_enabled = false}};
    pet::testing::FakeClipLibrary library;
    std::vector<std::unique_ptr<PetSprite>> sprites;
    PaintingWindow window{&driver};

    Scene(int count, const QRect& area, double scale) {
        library.add("idle", {pet::testing::fake_body_image()});
        window.set_desktop_bounds([area] { return area; });
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> x(area.left(), area.right() - 640.0 * scale);
        std::uniform_real_distribution<double> y(area.top(), area.bottom() - 360.0 * scale);
        for (int i = 0; i < count; ++i) {
            auto sprite = std::make_unique<PetSprite>(&library, QPointF(x(rng), y(rng)),
                                                      pet::motion::Facing::Left, scale);
            sprite->bind_clip("idle");
            window.add_sprite(sprite.get());
            sprites.push_back(std::move(sprite));
        }
        library.clip("idle")->show_frame(0);
        // Builds every hit mask, as the first paint does.
        QImage surface(area.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&surface);
        for (auto& sprite : sprites) {
            sprite->paint(painter);
        }
    }
};

// Random points over a desktop with 129 pets scattered on it.
void BM_SpriteAtScattered(benchmark::State& state) {
    Scene scene(MANY, DESKTOP, pet::media::DEFAULT_SCALE);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> x(DESKTOP.left(), DESKTOP.right());
    std::uniform_int_distribution<int> y(DESKTOP.top(), DESKTOP.bottom());
    std::vector<QPointF> points;
    for (int i = 0; i < 1024; ++i) {
        points.emplace_back(x(rng), y(rng));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.window.sprite_at(points[i++ & 1023]));
    }
}
BENCHMARK(BM_SpriteAtScattered)->Unit(benchmark::kMicrosecond);

// The worst case: 129 pets stacked on one spot and the cursor on a pixel
// transparent in all of them, so every one is asked for its alpha.
void BM_SpriteAtStackedMiss(benchmark::State& state) {
    Scene scene(MANY, QRect(100, 100, 461, 260), pet::media::DEFAULT_SCALE);
    const QPointF point(scene.sprites.front()->rect().topLeft() + QPointF(5, 5));
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.window.sprite_at(point));
    }
}
BENCHMARK(BM_SpriteAtStackedMiss)->Unit(benchmark::kMicrosecond);

// One tick of 10 walking pets on a 1920 × 1080 window: advance every sprite
// and paint the one dirty region.
void BM_TickPaintTenMoving(benchmark::State& state) {
    const QRect area(0, 0, 1920, 1080);
    Scene scene(10, area, pet::media::DEFAULT_SCALE);
    scene.window.show();
    // Painting starts once the platform has exposed the window.
    for (int i = 0; i < 100 && !scene.window.testAttribute(Qt::WA_Mapped); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    for (std::size_t i = 0; i < scene.sprites.size(); ++i) {
        scene.sprites[i]->set_velocity(QPointF(i % 2 ? 120.0 : -120.0, 0.0));
    }
    for (auto _ : state) {
        scene.window.tick_advance(0.016);
        scene.window.flush();
        for (auto& sprite : scene.sprites) {
            // Turn at the edges so that the pets keep walking.
            const double x = sprite->pos().x();
            if ((x < 0.0 && sprite->velocity().x() < 0) ||
                (x > area.width() - 480.0 && sprite->velocity().x() > 0)) {
                sprite->set_velocity(-sprite->velocity());
            }
        }
    }
    state.counters["paints"] = static_cast<double>(scene.window.paints);
}
BENCHMARK(BM_TickPaintTenMoving)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
