#include <algorithm>

#include <gtest/gtest.h>

#include "pet/media/catalogue.h"

namespace pet::media {
namespace {

TEST(Catalogue, BuiltInTableHoldsItsInvariant) {
    EXPECT_NO_THROW(verify_catalogue());
    ASSERT_EQ(anim_files().size(), 51u);
    ASSERT_EQ(act_names().size(), 42u);
    EXPECT_EQ(anim_files().front().name, "待机呼吸休闲");
    EXPECT_EQ(anim_files().front().file, "待机呼吸休闲.webm");
    EXPECT_EQ(anim_files().back().name, "堆雪人");
    // Acts are the table minus the nine core names, in table order.
    EXPECT_EQ(act_names().front(), "悠闲哼歌");
    EXPECT_EQ(act_names().back(), "堆雪人");
    EXPECT_EQ(std::count(act_names().begin(), act_names().end(), std::string(IDLE)), 0);
}

TEST(Catalogue, InvariantMessagesNameTheActualCount) {
    EXPECT_EQ(catalogue_count_error(51, 42), std::nullopt);
    EXPECT_EQ(catalogue_count_error(50, 42), "动画总数应为 51，实际 50");
    EXPECT_EQ(catalogue_count_error(51, 41), "动作池应为 42，实际 41");
}

TEST(Catalogue, DerivedConstants) {
    EXPECT_DOUBLE_EQ(FEET_Y, 330.0);
    EXPECT_DOUBLE_EQ(PAD, 30.0);
    std::vector<std::string> labels;
    for (double scale : SCALE_STEPS) {
        labels.push_back(scale_step_label(scale));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"320 px", "461 px", "544 px", "640 px"}));
}

}  // namespace
}  // namespace pet::media
