#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/island/island_row.h"
#include "tests/island/fixed_metrics.h"

namespace {

namespace island = pet::island;
using pet::json::Json;
using pet::testing::FixedMetrics;

TEST(IslandRow, PrimaryTextAndSampleFollowTheMode) {
    const struct {
        const char* mode;
        const char* custom;
        std::string text;
        std::string sample;
        int elide_px;
    } cases[] = {
        {"time", "", "09:05", "88:88", 0},
        {"", "", "09:05", "88:88", 0},
        {"weather", "", "09:05", "88:88", 0},
        {"custom", "  专注  ", "专注", "专注", 96},
        {"custom", "   ", "自定义", "自定义", 96},
        {"balance", "", "余额 --", "余额 ¥88888.88", 0},
        {"balance_tier", "", "余额峰谷 --", "低谷 → 88:88", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + "/" + c.custom);
        island::PrimaryInputs inputs;
        inputs.mode = c.mode;
        inputs.custom_text = c.custom;
        inputs.clock_text = island::clock_text(9, 5);
        const island::InfoSeg seg = island::primary_segment(inputs);
        EXPECT_EQ(seg.text, c.text);
        EXPECT_EQ(seg.box_text, c.sample);
        EXPECT_EQ(seg.elide_px, c.elide_px);
    }
}

TEST(IslandRow, PartsMarginsAndTheAllOffRule) {
    const auto all_off = island::visible_parts(
        {{"show_icon", false}, {"show_name", false}, {"show_info", false}, {"show_status", false}});
    EXPECT_TRUE(all_off.info);
    EXPECT_EQ(island::lead_width(all_off), 19);
    EXPECT_EQ(island::trail_width(all_off), 19);
    const auto shown = island::visible_parts(Json::object());
    EXPECT_EQ(island::lead_width(shown), 53);
    EXPECT_EQ(island::trail_width(shown), 37);
}

TEST(IslandRow, PlanIsCachedOnInputsAndFrozenDuringADrag) {
    const FixedMetrics metrics;
    const island::RowFonts fonts{metrics, metrics, metrics, metrics};
    island::RowPlanCache cache;
    int computed = 0;
    const auto plan_for = [&](const std::string& clock, const std::string& mode, bool dragging) {
        island::PrimaryInputs inputs;
        inputs.mode = mode;
        inputs.custom_text = "一段很长的自定义文字";
        inputs.clock_text = clock;
        const std::vector<island::InfoSeg> row{island::primary_segment(inputs)};
        const island::VisibleParts parts;
        const auto plan_inputs = island::make_plan_inputs(parts, "小黑", 16, row, {}, 1.0, 1888);
        return cache.plan(plan_inputs, dragging, [&] {
            ++computed;
            return island::plan_info_row(row, 53, 37, "小黑", 1888, fonts);
        });
    };
    const int time_width = plan_for("09:05", "time", false).width;
    const std::string structure = cache.structure_key();
    plan_for("09:05", "time", false);
    EXPECT_EQ(computed, 1);
    // A new minute is a new input but no new structure.
    plan_for("09:06", "time", false);
    EXPECT_EQ(computed, 2);
    EXPECT_EQ(cache.structure_key(), structure);
    // A mode switch during a drag keeps the width until the drop.
    EXPECT_EQ(plan_for("09:06", "custom", true).width, time_width);
    EXPECT_EQ(cache.structure_key(), structure);
    EXPECT_GT(plan_for("09:06", "custom", false).width, time_width);
    EXPECT_NE(cache.structure_key(), structure);
    EXPECT_EQ(computed, 3);
}

}  // namespace
