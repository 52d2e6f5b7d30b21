#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/island/segment_declaration.h"
#include "pet/island/segments.h"
#include "tests/island/fixed_metrics.h"
#include "tests/support/captured_log.h"

namespace {

namespace island = pet::island;
using pet::json::Json;
using pet::testing::CapturedLog;
using pet::testing::FixedMetrics;

island::SegmentDeclarationFields fields(const std::string& id) {
    island::SegmentDeclarationFields f;
    f.id = id;
    f.format_value = [](const Json& v) -> std::optional<std::string> {
        return pet::json::dump_compact(v);
    };
    f.max_text = "88";
    return f;
}

std::string refusal(const island::SegmentDeclarationFields& f) {
    try {
        island::SegmentDeclaration declaration(f);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "";
}

class Segments : public ::testing::Test {
  protected:
    void TearDown() override { island::clear_segments(); }
};

TEST_F(Segments, DeclarationIdsAreCheckedEachWithItsMessage) {
    const struct {
        std::string id;
        std::string message_start;
    } cases[] = {
        {"a b", "段 id 不能含空白"},
        {"a\nb", "段契约：id 必须单行"},
        {std::string(33, 'x'), "段 id 超过 32 字符"},
        {"cpu", "段 id 'cpu' 是内置段保留字"},
        {"", "段 id 不能为空"},
        {std::string(32, 'x'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string message = refusal(fields(c.id));
        EXPECT_EQ(message.substr(0, c.message_start.size()), c.message_start);
        EXPECT_EQ(message.empty(), c.message_start.empty());
    }
}

TEST_F(Segments, DeclarationSamplesLabelsAndThresholds) {
    auto blank = fields("disk");
    blank.max_text = "   ";
    EXPECT_NE(refusal(blank).find("缺少 max_text"), std::string::npos);
    auto number = fields("disk");
    number.max_text = 888;
    EXPECT_EQ(island::SegmentDeclaration(number).max_text(), "888");
    auto no_format = fields("disk");
    no_format.format_value = nullptr;
    EXPECT_NE(refusal(no_format).find("缺少 format_value"), std::string::npos);

    CapturedLog log;
    auto long_label = fields("disk");
    long_label.label = "ABCDEFG";
    EXPECT_EQ(island::SegmentDeclaration(long_label).label(), "ABCDEF");
    EXPECT_EQ(log.count_containing("超过 6 字符，已截断"), 1);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Json& bad :
         {Json::array({80, 80}), Json::array({90, 80}), Json::array({nan, 90}), Json::array()}) {
        SCOPED_TRACE(pet::json::dump_compact(bad));
        auto f = fields("disk");
        f.thresholds = bad;
        EXPECT_NE(refusal(f), "");
    }
    auto texts = fields("disk");
    texts.thresholds = Json::array({"70", "85"});
    EXPECT_EQ(island::SegmentDeclaration(texts).thresholds(), std::make_pair(70.0, 85.0));
}

TEST_F(Segments, SnapshotsNeverRaiseForBadFormatters) {
    CapturedLog log;
    auto silent = fields("disk");
    silent.format_value = [](const Json&) -> std::optional<std::string> { return std::nullopt; };
    const auto none = island::SegmentDeclaration(silent).snapshot(5);
    EXPECT_EQ(none.state, "error");
    EXPECT_EQ(none.detail["error_reason"].get<std::string>().rfind("ValueError: ", 0), 0u);

    auto long_text = fields("disk");
    long_text.format_value = [](const Json&) -> std::optional<std::string> {
        return std::string(100, 'x');
    };
    EXPECT_EQ(island::SegmentDeclaration(long_text).snapshot(5).text, std::string(32, 'x'));

    auto two_lines = fields("disk");
    two_lines.format_value = [](const Json&) -> std::optional<std::string> { return "a\nb"; };
    EXPECT_EQ(island::SegmentDeclaration(two_lines).snapshot(5).text, "a b");

    int calls = 0;
    auto counted = fields("disk");
    counted.format_value = [&calls](const Json&) -> std::optional<std::string> {
        ++calls;
        return "x";
    };
    const auto sampling = island::SegmentDeclaration(counted).snapshot(5, "sampling");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(sampling.text, "");
    EXPECT_EQ(sampling.state, "sampling");

    auto throwing = fields("disk");
    throwing.read = []() -> Json { throw std::runtime_error("gone"); };
    EXPECT_EQ(island::SegmentDeclaration(throwing).sample().state, "error");
    EXPECT_EQ(island::SegmentDeclaration(fields("disk")).sample().detail["error_reason"],
              "段未声明数据源（read）");
}

TEST_F(Segments, CpuAlertsClimbAndFallWithHysteresis) {
    const double readings[] = {79, 80, 91, 92, 89, 88.9, 77, 76.9};
    const char* levels[] = {"", "warn", "warn", "crit", "crit", "warn", "warn", ""};
    std::string previous;
    for (std::size_t i = 0; i < std::size(readings); ++i) {
        SCOPED_TRACE(readings[i]);
        previous = island::alert_severity("cpu", readings[i], previous);
        EXPECT_EQ(previous, levels[i]);
    }
    EXPECT_EQ(island::alert_severity("cpu", std::nan(""), "warn"), "warn");
    EXPECT_EQ(island::alert_severity("cpu", "not a number", "crit"), "crit");
    for (const char* id : {"gpu", "network", "fps"}) {
        EXPECT_EQ(island::alert_severity(id, 100, "crit"), "");
    }
    EXPECT_EQ(island::highest_severity({"", "bogus", "warn"}), "warn");
    EXPECT_EQ(island::highest_severity({}), "");
}

TEST_F(Segments, ThresholdTableFollowsRegistrationsAndManifests) {
    EXPECT_FALSE(island::drop_thresholds("cpu"));
    EXPECT_TRUE(island::alert_thresholds("cpu"));

    CapturedLog log;
    EXPECT_FALSE(island::seed_thresholds("temp", Json::array({90, 80})));
    EXPECT_EQ(log.count_containing("的声明阈值非法"), 1);
    EXPECT_EQ(island::seed_thresholds("temp", Json::array({60, 80})), std::make_pair(60.0, 80.0));
    island::register_segment(fields("temp"));
    EXPECT_EQ(island::alert_thresholds("temp"), std::make_pair(60.0, 80.0));
    EXPECT_FALSE(island::seed_thresholds("temp", Json::array({1, 2})));
    EXPECT_FALSE(island::drop_thresholds("temp"));
    island::unregister_segment("temp");
    EXPECT_FALSE(island::alert_thresholds("temp"));

    auto with = fields("temp");
    with.thresholds = Json::array({10, 20});
    island::seed_thresholds("temp", Json::array({60, 80}));
    island::register_segment(with);
    EXPECT_EQ(island::alert_thresholds("temp"), std::make_pair(10.0, 20.0));
}

TEST_F(Segments, RegistryRefusesDuplicatesAndMeasuresAgainAfterRemoval) {
    FixedMetrics metrics;
    auto wide = fields("wide");
    wide.max_text = std::string(20, '8');  // 160 px
    island::register_segment(wide);
    EXPECT_THROW(island::register_segment(fields("wide")), island::SegmentValueError);

    CapturedLog log;
    EXPECT_EQ(island::oversize_segment_ids(metrics), std::vector<std::string>{"wide"});
    EXPECT_EQ(island::oversize_segment_ids(metrics), std::vector<std::string>{"wide"});
    EXPECT_EQ(log.count_containing("的声明盒宽 160px 超过 120px"), 1);

    ASSERT_TRUE(island::unregister_segment("wide"));
    EXPECT_FALSE(island::unregister_segment("wide"));
    auto wider = fields("wide");
    wider.max_text = std::string(25, '8');
    island::register_segment(wider);
    EXPECT_TRUE(island::judge_oversize(*island::get_segment("wide"), metrics));
    EXPECT_EQ(log.count_containing("的声明盒宽 200px 超过 120px"), 1);
    EXPECT_EQ(island::get_segment("absent"), nullptr);
}

TEST(SegmentText, FieldBoxesSplitsAndCompactTexts) {
    FixedMetrics metrics;
    EXPECT_EQ(island::format_field_box("888", "888", metrics).text, "888");
    CapturedLog log;
    const auto cut = island::format_field_box("123456", "8888", metrics);
    EXPECT_EQ(cut.text, "123…");  // 24 + 6 fits 32
    EXPECT_EQ(cut.width, 32);
    EXPECT_EQ(log.count_containing("字段盒截断："), 1);
    FixedMetrics tiny({{"…", 9}});
    const auto nothing = island::format_field_box("123", "8", tiny);
    EXPECT_EQ(nothing.text, "");
    EXPECT_EQ(nothing.width, 8);

    EXPECT_EQ(island::split_value_unit("38%", "%"),
              std::make_pair(std::string("38"), std::string("%")));
    EXPECT_EQ(island::split_value_unit("--", "%"),
              std::make_pair(std::string("--"), std::string()));
    EXPECT_EQ(island::split_value_unit("%", "%"), std::make_pair(std::string("%"), std::string()));
    EXPECT_EQ(island::split_value_unit("38%", ""),
              std::make_pair(std::string("38%"), std::string()));

    EXPECT_FALSE(island::render_compact({"gpu", "GPU", "1", "100", "unsupported"}));
    EXPECT_EQ(island::render_compact({"cpu", "CPU", "12", "888", "error"}), "CPU--");
    EXPECT_EQ(island::render_compact({"cpu", "CPU", "12", "888", "ok"}), "CPU12");

    // An empty label adds no gap.
    EXPECT_EQ(island::measure_segment_width({"x1", "", "", "88"}, metrics), 16);
    EXPECT_EQ(island::measure_segment_width({"x2", "AB", "", "88"}, metrics), 36);
    EXPECT_THROW(island::SegmentSnapshot("", "", ""), island::SegmentValueError);
}

TEST(SegmentText, RightCutOfAHugeTextIsLogarithmic) {
    FixedMetrics metrics;
    const std::string huge(50000, 'a');
    const std::string cut = island::elide_to_width(huge, 96, metrics);
    EXPECT_EQ(cut, std::string(11, 'a') + "…");
    EXPECT_LT(metrics.calls, 40);
    EXPECT_EQ(island::elide_to_width("漢字漢字漢字漢字漢字漢字漢字", 30, metrics), "漢字漢…");
}

}  // namespace
