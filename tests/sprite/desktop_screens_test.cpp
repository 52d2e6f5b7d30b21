#include <gtest/gtest.h>

#include "pet/sprite/desktop_screens.h"

namespace pet::sprite {
namespace {

TEST(DesktopSnapshot, OneScreenGivesNoSnapshot) {
    // The test application runs on one offscreen screen: single-screen rules.
    EXPECT_FALSE(desktop_area().has_value());
}

}  // namespace
}  // namespace pet::sprite
