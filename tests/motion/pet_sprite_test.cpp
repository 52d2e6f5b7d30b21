#include "pet/motion/pet_sprite.h"

#include <gtest/gtest.h>

#include "tests/motion/fake_clip_library.h"
#include "tests/motion/recording_sprite_host.h"

namespace pet::motion {
namespace {

using testing::FakeClipLibrary;
using testing::RecordingSpriteHost;

TEST(PetSpriteGeometry, LogicalSizeFollowsTheScaleSteps) {
    FakeClipLibrary library;
    const std::pair<double, QSize> cases[] = {
        {0.5, {320, 180}}, {0.72, {461, 259}}, {0.85, {544, 306}}, {1.0, {640, 360}}};
    for (const auto& [scale, size] : cases) {
        PetSprite sprite(&library, QPointF(10.6, -3.2), Facing::Left, scale);
        EXPECT_EQ(sprite.rect(), QRect(QPoint(10, -3), size)) << scale;
    }
}

}  // namespace
}  // namespace pet::motion
