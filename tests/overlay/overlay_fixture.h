// Sprites at scale 1 (frame pixels are window pixels) over a fake clip
// library, and a window that records every repaint it asks for.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <memory>
#include <string>
#include <vector>

#include "pet/overlay/overlay_window.h"
#include "pet/overlay/tick_driver.h"
#include "pet/sprite/pet_sprite.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/fake_clock.h"

namespace pet::testing {

// A canvas that is transparent except the given rectangles and colours.
inline QImage canvas_with(const std::vector<std::pair<QRect, QColor>>& fills) {
    QImage image(media::CANVAS_W, media::CANVAS_H, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& [rect, colour] : fills) {
        painter.fillRect(rect, colour);
    }
    return image;
}

// A driver on a fake clock that asks the machine for neither power nor the
// refresh rate and keeps no metrics.
inline overlay::TickDriverOptions quiet_driver_options(FakeClock& clock) {
    return {.clock = clock.fn(),
            .power_probe = [] { return true; },
            .refresh_rate = [] { return 60.0; },
            .metrics_enabled = false};
}

class SpriteSet {
  public:
    // A sprite at `pos` whose only frame is `frame`, bound and shown.
    sprite::PetSprite& add(const QPointF& pos, const QImage& frame, double scale = 1.0) {
        const std::string name = "clip" + std::to_string(owned_.size());
        library_.add(name, {frame});
        auto sprite =
            std::make_unique<sprite::PetSprite>(&library_, pos, motion::Facing::Left, scale);
        sprite->bind_clip(name);
        library_.clip(name)->show_frame(0);
        owned_.push_back(std::move(sprite));
        return *owned_.back();
    }
    FakeClip* clip_of(const sprite::PetSprite& sprite) {
        return library_.clip(*sprite.clip_name());
    }
    FakeClipLibrary& library() { return library_; }

  private:
    FakeClipLibrary library_;
    std::vector<std::unique_ptr<sprite::PetSprite>> owned_;
};

class RecordingWindow : public overlay::OverlayWindow {
  public:
    using OverlayWindow::OverlayWindow;

    std::vector<QRegion> repaints;
    int watchdogs = 0;
    // Paints each asked repaint at once instead of at the platform's next
    // frame, for tests that follow what a paint sets off.
    bool paint_at_once = false;
    std::vector<std::string>* order = nullptr;

    QRegion repainted() const {
        QRegion out;
        for (const auto& region : repaints) {
            out += region;
        }
        return out;
    }
    void check_stale_press() override {
        ++watchdogs;
        if (order) {
            order->push_back("watchdog");
        }
    }

  protected:
    void request_repaint(const QRegion& region) override {
        repaints.push_back(region);
        if (paint_at_once) {
            repaint(region);
        } else {
            OverlayWindow::request_repaint(region);
        }
    }
};

}  // namespace pet::testing
