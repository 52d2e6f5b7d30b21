#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/island/row_layout.h"
#include "tests/island/fixed_metrics.h"

namespace {

namespace island = pet::island;
using island::InfoSeg;
using pet::testing::FixedMetrics;

// The widths of the worked examples: "CPU" and "内存" 18 px, "%" 7 px,
// the network sample 130 px, names 8 px a character with a 6 px "…".
const FixedMetrics metrics({{"CPU", 18}, {"内存", 18}, {"%", 7}, {"NETSAMPLE", 130}});
const island::RowFonts fonts{metrics, metrics, metrics, metrics};

InfoSeg primary(const std::string& text = "12:34", const std::string& sample = "88:88",
                int elide_px = 0) {
    return {island::KIND_PRIMARY, "primary", "", text, sample, "ok", elide_px, "", ""};
}

InfoSeg metric(const std::string& id, const std::string& label, const std::string& text,
               const std::string& sample, const std::string& unit = "",
               const std::string& state = "ok", const std::string& severity = "") {
    return {island::KIND_METRIC, id, label, text, sample, state, 0, unit, severity};
}

std::vector<InfoSeg> example_row() {
    return {primary(), metric("cpu", "CPU", "9", "888", "%"),
            metric("mem", "内存", "40", "888", "%"), metric("network", "", "--", "NETSAMPLE")};
}

TEST(RowLayout, PlacesSegmentsInFixedBoxes) {
    const auto placed =
        island::place_info_segments({primary(), metric("cpu", "CPU", "9", "888", "%")}, 53, fonts);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_FALSE(placed[0].divider_x);
    EXPECT_EQ(placed[0].right(), 93);
    EXPECT_EQ(placed[1].divider_x, 102);
    EXPECT_EQ(placed[1].label_x, 112);
    EXPECT_EQ(placed[1].box_x, 134);
    EXPECT_EQ(placed[1].box_w, 24);
    EXPECT_EQ(placed[1].unit_x, 159);
    EXPECT_EQ(placed[1].right(), 166);
    EXPECT_EQ(placed[1].unit_text(), "%");

    // A new reading moves only the text inside its box.
    const auto wider = island::place_info_segments(
        {primary(), metric("cpu", "CPU", "100", "888", "%")}, 53, fonts);
    EXPECT_EQ(wider[1].box_x, placed[1].box_x);
    EXPECT_EQ(wider[1].right(), placed[1].right());
    EXPECT_LT(wider[1].text_x(), placed[1].text_x());

    const auto waiting = island::place_info_segments(
        {primary(), metric("cpu", "CPU", "--", "888", "%", "sampling")}, 53, fonts);
    EXPECT_EQ(waiting[1].unit_w, 7);
    EXPECT_EQ(waiting[1].unit_text(), "");
}

TEST(RowLayout, ChipsKeepTheirWidthWithAnAlertDot) {
    const FixedMetrics wide({{"+2", 16}});
    const island::RowFonts wide_fonts{wide, wide, wide, wide};
    const auto plain = island::place_info_segments({island::chip_segment(2)}, 0, fonts);
    EXPECT_EQ(plain[0].box_w, 26);
    EXPECT_EQ(island::place_info_segments({island::chip_segment(2)}, 0, wide_fonts)[0].box_w, 28);
    const auto alert = island::place_info_segments({island::chip_segment(2, "warn")}, 0, fonts);
    EXPECT_EQ(alert[0].alert_dot_x, 3);
    EXPECT_EQ(alert[0].box_w, 26);
    EXPECT_DOUBLE_EQ(alert[0].text_x(), 10 + (26 - 10 - 14) / 2.0);
}

TEST(RowLayout, ShrinkPipelineFollowsTheWorkedExample) {
    const std::string name = "abcdefghij";  // 80 px, 38 px cut to 40
    const struct {
        int budget;
        int level;
        int width;
    } cases[] = {{0, 0, 515},   {600, 0, 515}, {480, 1, 473}, {450, 2, 425},
                 {400, 4, 302}, {250, 5, 229}, {150, 6, 156}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        const auto plan = island::plan_info_row(example_row(), 53, 37, name, c.budget, fonts);
        EXPECT_EQ(plan.level, c.level);
        EXPECT_EQ(plan.width, c.width);
    }
    const auto folded = island::plan_info_row(example_row(), 53, 37, name, 250, fonts);
    EXPECT_EQ(folded.folded, (std::vector<std::string>{"network", "mem"}));
    EXPECT_EQ(folded.visible, (std::vector<std::string>{"primary", "cpu", "chip"}));
    EXPECT_EQ(folded.name, "");
    EXPECT_EQ(island::plan_info_row(example_row(), 53, 37, name, 480, fonts).name, "abcd…");
}

TEST(RowLayout, FoldFirstIdsGoBeforeTheTail) {
    std::vector<InfoSeg> row{primary()};
    for (const char* id : {"a", "b", "c", "d"}) {
        row.push_back(metric(id, "", "1", "88"));
    }
    const std::vector<std::vector<std::string>> expected{{"c"}, {"c", "d"}, {"c", "d", "b"}};
    for (std::size_t n = 0; n < expected.size(); ++n) {
        std::vector<std::string> folded;
        for (int budget = 400; budget > 0; --budget) {
            const auto plan = island::plan_info_row(row, 19, 19, "", budget, fonts, {"c"});
            if (plan.folded_count() == n + 1) {
                folded = plan.folded;
                break;
            }
        }
        EXPECT_EQ(folded, expected[n]);
    }
}

TEST(RowLayout, LastCandidateCutsOnlyACustomText) {
    const std::string custom(30, 'x');  // 240 px
    std::vector<InfoSeg> row{primary(custom, custom, 96), metric("cpu", "CPU", "1", "888", "%")};
    const auto plan = island::plan_info_row(row, 19, 19, "name", 100, fonts);
    EXPECT_TRUE(plan.elide_primary);
    EXPECT_EQ(plan.level, 3 + 1 + 1);
    EXPECT_EQ(plan.folded, std::vector<std::string>{"cpu"});
    const auto drawn = island::apply_shrink(plan, row, metrics);
    EXPECT_EQ(drawn[0].text, std::string(11, 'x') + "…");

    std::vector<InfoSeg> timed{primary(), metric("cpu", "CPU", "1", "888", "%")};
    const auto floor = island::plan_info_row(timed, 19, 19, "name", 10, fonts);
    EXPECT_FALSE(floor.elide_primary);
    EXPECT_EQ(floor.level, 4);
    // A short name offers no cut stage.
    EXPECT_EQ(island::plan_info_row(timed, 19, 19, "ab", 160, fonts).level, 2);
    EXPECT_EQ(island::plan_info_row({primary()}, 19, 19, "", 500, fonts).width, 120);
}

TEST(RowLayout, ApplyShrinkFillsFromTheTail) {
    island::ShrinkPlan plan;
    plan.folded = {"x", "y", "z"};
    std::vector<InfoSeg> row{primary(), metric("cpu", "CPU", "--", "888", "%", "error"),
                             metric("mem", "内存", "1", "888", "%")};
    const auto drawn = island::apply_shrink(plan, row, metrics);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].text, "+2");
    EXPECT_EQ(drawn[1].severity, "crit");
    plan.folded = {"gone"};
    const auto tail = island::apply_shrink(plan, row, metrics);
    EXPECT_EQ(tail[1].seg_id, "cpu");
    EXPECT_EQ(tail[2].text, "+1");
    EXPECT_TRUE(island::apply_shrink(plan, {}, metrics).empty());
}

TEST(RowLayout, AnchorKeepsTheNearEdge) {
    const struct {
        int x, screen_width, expected;
    } cases[] = {{100, 1920, 100}, {1600, 1920, 1500}, {800, 1920, 750}, {800, 0, 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(island::anchored_x(c.x, 300, 400, 0, c.screen_width), c.expected);
    }
    EXPECT_EQ(island::round_half_even(117.5), 118);
    EXPECT_EQ(island::round_half_even(160.5), 160);
}

}  // namespace
