// The island's side of the segment row: the primary segment, which parts
// are shown, and the row plan cache that runs the shrink pipeline only
// when its inputs change. Readings are no inputs, so a value that changes
// every second never changes the capsule's width; during a drag the plan
// stays frozen and is computed again after the drop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/island/row_layout.h"
#include "pet/island/text_metrics.h"

namespace pet::island {

inline constexpr const char* TIME_SAMPLE = "88:88";
inline constexpr const char* BALANCE_SAMPLE = "余额 ¥88888.88";
inline constexpr const char* TIER_SAMPLE = "低谷 → 88:88";
inline constexpr const char* CUSTOM_FALLBACK = "自定义";
inline constexpr const char* DEFAULT_BALANCE_TEXT = "余额 --";
inline constexpr const char* DEFAULT_TIER_TEXT = "余额峰谷 --";

struct PrimaryInputs {
    std::string mode;
    std::string custom_text;
    std::string balance_text = DEFAULT_BALANCE_TEXT;
    std::string tier_text = DEFAULT_TIER_TEXT;
    std::string clock_text;  // "hh:mm"
};

std::string clock_text(int hour, int minute);
InfoSeg primary_segment(const PrimaryInputs& inputs);

struct VisibleParts {
    bool icon = true;
    bool name = true;
    bool info = true;
    bool status = true;
    bool operator==(const VisibleParts&) const = default;
};

// All four off counts as the info part on.
VisibleParts visible_parts(const json::Json& group);
double lead_width(const VisibleParts& parts);
double trail_width(const VisibleParts& parts);

struct PlanSegmentInput {
    std::string id;
    std::string label;
    std::string box_text;
    std::string unit;
    int elide_px = 0;
    std::string primary_text;
    bool operator==(const PlanSegmentInput&) const = default;
};

struct PlanInputs {
    VisibleParts parts;
    std::string name;
    int name_w = 0;
    std::vector<PlanSegmentInput> segments;
    std::vector<FontKey> fonts;
    long long pixel_ratio_milli = 1000;
    int budget = 0;
    bool operator==(const PlanInputs&) const = default;
};

PlanInputs make_plan_inputs(const VisibleParts& parts, const std::string& name, int name_w,
                            const std::vector<InfoSeg>& row, std::vector<FontKey> fonts,
                            double pixel_ratio, int budget);

class RowPlanCache {
  public:
    // The cached plan when the inputs are those it was made for, or while
    // a drag freezes it; else `compute` runs and `on_new_plan` sees it.
    const ShrinkPlan& plan(const PlanInputs& inputs, bool dragging,
                           const std::function<ShrinkPlan()>& compute,
                           const std::function<void(const ShrinkPlan&)>& on_new_plan = {});
    // Changes with the row's structure, never with a new minute or reading.
    std::string structure_key() const;
    void forget_inputs() { key_.reset(); }
    bool has_plan() const { return plan_.has_value(); }

  private:
    std::optional<ShrinkPlan> plan_;
    std::optional<PlanInputs> key_;
    PlanInputs seen_;
};

}  // namespace pet::island
