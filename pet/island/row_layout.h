// The island's content row: the segments to draw, their places at
// absolute x with fixed value and unit boxes, and the shrink pipeline that
// decides for a width budget whether the name is cut or hidden and which
// segments fold into the "+N" chip. Pure geometry: a pure function of its
// inputs, so a wider budget restores the whole row at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pet/island/text_metrics.h"

namespace pet::island {

inline constexpr double CONTENT_PAD_PX = 19.0;
inline constexpr double ICON_PX = 26.0;
inline constexpr double ICON_GAP_PX = 8.0;
inline constexpr int NAME_MAX_PX = 96;
inline constexpr int NAME_SHRINK_PX = 40;
inline constexpr double NAME_GAP_PX = 10.0;
inline constexpr double SEG_SLOT_PX = 19.0;
inline constexpr double DIVIDER_W_PX = 1.0;
inline constexpr double DIVIDER_H_PX = 14.0;
inline constexpr double UNIT_GAP_PX = 1.0;
inline constexpr double STATUS_DOT_PX = 8.0;
inline constexpr double STATUS_GAP_PX = 10.0;
inline constexpr int MIN_CAPSULE_W = 120;
inline constexpr int PRIMARY_ELIDE_PX = 96;
inline constexpr double BASELINE_DY = 5.0;
inline constexpr double CHIP_H_PX = 18.0;
inline constexpr double CHIP_RADIUS_PX = 9.0;
inline constexpr double CHIP_PAD_PX = 6.0;
inline constexpr int CHIP_MIN_W_PX = 26;
inline constexpr double CHIP_ALERT_DOT_PX = 4.0;
inline constexpr double CHIP_ALERT_INSET_PX = 3.0;
inline constexpr double CHIP_ALERT_GAP_PX = 3.0;
inline constexpr double CHIP_ALERT_FOOTPRINT_PX = 10.0;

inline constexpr const char* KIND_PRIMARY = "primary";
inline constexpr const char* KIND_METRIC = "metric";
inline constexpr const char* KIND_CHIP = "chip";
inline constexpr const char* CHIP_ID = "chip";
inline constexpr const char* PRIMARY_ID = "primary";

inline constexpr int LEVEL_NONE = 0;
inline constexpr int LEVEL_NAME_ELIDE = 1;
inline constexpr int LEVEL_NAME_HIDE = 2;
inline constexpr int LEVEL_FOLD_BASE = 3;

// One segment to be drawn: data, not a drawing string.
struct InfoSeg {
    std::string kind;
    std::string seg_id;
    std::string label;
    std::string text;      // after the state fallback; the value part only
    std::string box_text;  // the width sample of the value box
    std::string state;
    int elide_px = 0;  // > 0: the last shrink stage may cut the text
    std::string unit;
    std::string severity;
    bool operator==(const InfoSeg&) const = default;
};

struct SegPlacement {
    InfoSeg seg;
    std::string text;
    int text_w = 0;
    double label_x = 0;
    int label_w = 0;
    double box_x = 0;
    int box_w = 0;
    std::optional<double> divider_x;
    std::optional<double> unit_x;
    int unit_w = 0;
    std::optional<double> alert_dot_x;

    double right() const { return unit_x ? *unit_x + unit_w : box_x + box_w; }
    double text_x() const;
    std::string unit_text() const;
};

struct ShrinkPlan {
    int level = LEVEL_NONE;
    std::string name;
    int name_w = 0;
    std::vector<std::string> visible;
    std::vector<std::string> folded;
    double segments_x = 0;
    int width = MIN_CAPSULE_W;
    bool elide_primary = false;
    std::string chip_alert;
    std::size_t folded_count() const { return folded.size(); }
    bool operator==(const ShrinkPlan&) const = default;
};

// The four fonts of the row.
struct RowFonts {
    const TextMetrics& primary;
    const TextMetrics& value;
    const TextMetrics& label;
    const TextMetrics& name;
};

std::vector<SegPlacement> place_info_segments(const std::vector<InfoSeg>& segments, double start_x,
                                              const RowFonts& fonts);

ShrinkPlan plan_info_row(const std::vector<InfoSeg>& segments, double lead_w, double trail_w,
                         const std::string& name_text, int available_w, const RowFonts& fonts,
                         const std::vector<std::string>& fold_first_ids = {});

// The plan's structure applied to the segments of this moment.
std::vector<InfoSeg> apply_shrink(const ShrinkPlan& plan, const std::vector<InfoSeg>& segments,
                                  const TextMetrics& primary_fm);

InfoSeg chip_segment(std::size_t folded_count, const std::string& alert = {});

// The new left edge when the width changes: left third keeps the left
// edge, right third the right edge, the middle the centre.
int anchored_x(int x, int width, int new_width, int screen_left, int screen_width);

// Nearest whole number, halves to even.
int round_half_even(double value);

}  // namespace pet::island
