// A handful of real sprites over a fake clip library whose body box is known:
// at scale 0.5 the canvas is 320 × 180 and the body sits at (110, 45) inside
// it, 100 × 120. Positions are given by the body's top-left corner.
#pragma once

#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "pet/sprite/pet_sprite.h"
#include "tests/sprite/fake_clip_library.h"

namespace pet::testing {

class SpriteScene {
  public:
    static constexpr double SCALE = 0.5;
    static constexpr QPoint BODY_OFFSET{110, 45};
    static constexpr QSize BODY_SIZE{100, 120};

    SpriteScene()
        : library_("fake", write_body_box_root(
                               std::filesystem::path(dir_.path().toStdString()) / "geometry", 220,
                               90, 420, 330)) {
        library_.add("idle", {fake_body_image()});
    }

    // A sprite whose body's top-left corner is at `body_top_left`, playing
    // "idle", owned by the scene.
    sprite::PetSprite& add(const QPointF& body_top_left) {
        auto sprite = std::make_unique<sprite::PetSprite>(
            &library_, body_top_left - QPointF(BODY_OFFSET), motion::Facing::Left, SCALE);
        sprite->bind_clip("idle");
        sprites_.push_back(sprite.get());
        owned_.push_back(std::move(sprite));
        return *owned_.back();
    }

    const std::vector<sprite::PetSprite*>& sprites() const { return sprites_; }
    FakeClipLibrary& library() { return library_; }

    static QPointF body_top_left(const sprite::PetSprite& sprite) {
        return sprite.pos() + QPointF(BODY_OFFSET);
    }

  private:
    QTemporaryDir dir_;
    FakeClipLibrary library_;
    std::vector<std::unique_ptr<sprite::PetSprite>> owned_;
    std::vector<sprite::PetSprite*> sprites_;
};

}  // namespace pet::testing
