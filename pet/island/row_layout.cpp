#include "pet/island/row_layout.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "pet/island/segments.h"

namespace pet::island {

namespace {

// One run of the pipeline measures the same texts for every candidate; a
// long custom text is measured once per font instead.
class RememberedMetrics final : public TextMetrics {
  public:
    explicit RememberedMetrics(const TextMetrics& inner) : inner_(inner) {}
    int horizontal_advance(std::string_view text) const override {
        const auto found = widths_.find(text);
        if (found != widths_.end()) {
            return found->second;
        }
        const int width = inner_.horizontal_advance(text);
        widths_.emplace(std::string(text), width);
        return width;
    }

  private:
    const TextMetrics& inner_;
    mutable std::map<std::string, int, std::less<>> widths_;
};

bool is_chip(const InfoSeg& seg) {
    return seg.kind == KIND_CHIP;
}

const TextMetrics& font_of(const InfoSeg& seg, const RowFonts& fonts) {
    if (seg.kind == KIND_PRIMARY) {
        return fonts.primary;
    }
    return is_chip(seg) ? fonts.label : fonts.value;
}

// A fixed-width form never moves its neighbours, while a longer primary
// text widens the capsule instead of being cut silently.
std::string box_sample(const InfoSeg& seg, const TextMetrics& font) {
    if (seg.kind == KIND_PRIMARY &&
        font.horizontal_advance(seg.text) > font.horizontal_advance(seg.box_text)) {
        return seg.text;
    }
    return seg.box_text;
}

int unit_box_width(const std::vector<InfoSeg>& segments, const TextMetrics& label_fm) {
    int width = 0;
    for (const InfoSeg& seg : segments) {
        if (!seg.unit.empty()) {
            width = std::max(width, label_fm.horizontal_advance(seg.unit));
        }
    }
    return width;
}

std::string folded_alert(const std::vector<const InfoSeg*>& folded) {
    std::vector<std::string> levels;
    for (const InfoSeg* seg : folded) {
        levels.push_back(seg->state == STATE_ERROR ? std::string(ALERT_CRIT) : seg->severity);
    }
    return highest_severity(levels);
}

InfoSeg elide_primary_segment(const InfoSeg& seg, const TextMetrics& font) {
    if (seg.elide_px <= 0) {
        return seg;
    }
    const std::string cut = elide_to_width(seg.text, seg.elide_px, font);
    if (cut == seg.text) {
        return seg;
    }
    InfoSeg copy = seg;
    copy.text = cut;
    copy.box_text = cut;
    return copy;
}

}  // namespace

int round_half_even(double value) {
    return static_cast<int>(std::nearbyint(value));
}

double SegPlacement::text_x() const {
    if (!is_chip(seg)) {
        return box_x + box_w - text_w;
    }
    const double left = box_x + (alert_dot_x ? CHIP_ALERT_FOOTPRINT_PX : 0.0);
    return left + (box_x + box_w - left - text_w) / 2.0;
}

std::string SegPlacement::unit_text() const {
    return unit_x && seg.state == STATE_OK ? seg.unit : std::string();
}

std::vector<SegPlacement> place_info_segments(const std::vector<InfoSeg>& segments, double start_x,
                                              const RowFonts& fonts) {
    const int unit_w = unit_box_width(segments, fonts.label);
    double x = start_x;
    std::vector<SegPlacement> placements;
    placements.reserve(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const InfoSeg& seg = segments[i];
        const TextMetrics& font = font_of(seg, fonts);
        SegPlacement place;
        place.seg = seg;
        if (is_chip(seg)) {
            place.text = seg.text;
            place.box_w = std::max(CHIP_MIN_W_PX, font.horizontal_advance(seg.text) +
                                                      static_cast<int>(2 * CHIP_PAD_PX));
        } else {
            FieldBox box = format_field_box(seg.text, box_sample(seg, font), font);
            place.text = std::move(box.text);
            place.box_w = box.width;
        }
        const bool labelled = !seg.label.empty();
        place.label_w = labelled ? fonts.label.horizontal_advance(seg.label) : 0;
        const int gap = labelled ? LABEL_GAP_PX : 0;
        if (i > 0 && !is_chip(seg)) {
            place.divider_x = x + (SEG_SLOT_PX - DIVIDER_W_PX) / 2.0;
            x += SEG_SLOT_PX;
        }
        place.label_x = x;
        place.box_x = x + place.label_w + gap;
        if (is_chip(seg) && (seg.severity == ALERT_WARN || seg.severity == ALERT_CRIT)) {
            place.alert_dot_x = place.box_x + CHIP_ALERT_INSET_PX;
        }
        if (!seg.unit.empty()) {
            place.unit_x = place.box_x + place.box_w + UNIT_GAP_PX;
            place.unit_w = unit_w;
        }
        place.text_w = font.horizontal_advance(place.text);
        x = place.right();
        placements.push_back(std::move(place));
    }
    return placements;
}

InfoSeg chip_segment(std::size_t folded_count, const std::string& alert) {
    const std::string text = "+" + std::to_string(folded_count);
    return InfoSeg{KIND_CHIP, CHIP_ID, "", text, text, STATE_OK, 0, "", alert};
}

ShrinkPlan plan_info_row(const std::vector<InfoSeg>& segments, double lead_w, double trail_w,
                         const std::string& name_text, int available_w, const RowFonts& measured,
                         const std::vector<std::string>& fold_first_ids) {
    const RememberedMetrics primary_fm(measured.primary);
    const RememberedMetrics value_fm(measured.value);
    const RememberedMetrics label_fm(measured.label);
    const RememberedMetrics name_fm(measured.name);
    const RowFonts fonts{primary_fm, value_fm, label_fm, name_fm};
    const InfoSeg* primary = segments.empty() ? nullptr : &segments.front();
    std::vector<const InfoSeg*> metrics;
    for (std::size_t i = 1; i < segments.size(); ++i) {
        metrics.push_back(&segments[i]);
    }
    const std::string name_full =
        name_text.empty() ? "" : elide_to_width(name_text, NAME_MAX_PX, fonts.name);
    const std::string name_shrunk =
        name_text.empty() ? "" : elide_to_width(name_text, NAME_SHRINK_PX, fonts.name);

    std::vector<const InfoSeg*> fold_order;
    for (const InfoSeg* seg : metrics) {
        if (std::find(fold_first_ids.begin(), fold_first_ids.end(), seg->seg_id) !=
            fold_first_ids.end()) {
            fold_order.push_back(seg);
        }
    }
    for (auto it = metrics.rbegin(); it != metrics.rend(); ++it) {
        if (std::find(fold_order.begin(), fold_order.end(), *it) == fold_order.end()) {
            fold_order.push_back(*it);
        }
    }

    const auto build = [&](const std::string& name, std::size_t fold_n, bool cut_primary,
                           int level) {
        const std::vector<const InfoSeg*> folded(fold_order.begin(), fold_order.begin() + fold_n);
        std::vector<InfoSeg> row;
        if (primary) {
            row.push_back(cut_primary ? elide_primary_segment(*primary, fonts.primary) : *primary);
        }
        for (const InfoSeg* seg : metrics) {
            if (std::find(folded.begin(), folded.end(), seg) == folded.end()) {
                row.push_back(*seg);
            }
        }
        ShrinkPlan plan;
        if (!folded.empty()) {
            plan.chip_alert = folded_alert(folded);
            row.push_back(chip_segment(folded.size(), plan.chip_alert));
        }
        plan.level = level;
        plan.name = name;
        plan.name_w = name.empty() ? 0 : fonts.name.horizontal_advance(name);
        plan.segments_x = lead_w + (name.empty() ? 0.0 : plan.name_w + NAME_GAP_PX);
        const std::vector<SegPlacement> placed = place_info_segments(row, plan.segments_x, fonts);
        const double end = placed.empty() ? plan.segments_x : placed.back().right();
        plan.width = std::max(MIN_CAPSULE_W, round_half_even(end + trail_w));
        for (const InfoSeg& seg : row) {
            plan.visible.push_back(seg.seg_id);
        }
        for (const InfoSeg* seg : folded) {
            plan.folded.push_back(seg->seg_id);
        }
        plan.elide_primary = cut_primary;
        return plan;
    };

    // Lazily: the first candidate that fits wins, so later ones are never
    // laid out when space suffices.
    struct Candidate {
        std::string name;
        std::size_t fold_n;
        bool cut_primary;
        int level;
    };
    std::vector<Candidate> candidates;
    if (!name_full.empty()) {
        candidates.push_back({name_full, 0, false, LEVEL_NONE});
        if (name_shrunk != name_full) {
            candidates.push_back({name_shrunk, 0, false, LEVEL_NAME_ELIDE});
        }
        candidates.push_back({"", 0, false, LEVEL_NAME_HIDE});
    } else {
        candidates.push_back({"", 0, false, LEVEL_NONE});
    }
    for (std::size_t n = 1; n <= metrics.size(); ++n) {
        candidates.push_back({"", n, false, LEVEL_FOLD_BASE + static_cast<int>(n)});
    }
    if (primary && primary->elide_px > 0) {
        candidates.push_back(
            {"", metrics.size(), true, LEVEL_FOLD_BASE + static_cast<int>(metrics.size()) + 1});
    }
    if (available_w <= 0) {
        const Candidate& first = candidates.front();
        return build(first.name, first.fold_n, first.cut_primary, first.level);
    }
    // A primary text wider than the whole budget never fits uncut, and
    // proving that needs only a part of a very long custom text measured.
    const bool primary_too_wide =
        primary && primary->elide_px > 0 && wider_than(primary->text, available_w, fonts.primary);
    ShrinkPlan plan;
    for (const Candidate& candidate : candidates) {
        if (primary_too_wide && !candidate.cut_primary && &candidate != &candidates.back()) {
            continue;
        }
        plan = build(candidate.name, candidate.fold_n, candidate.cut_primary, candidate.level);
        if (plan.width <= available_w) {
            break;
        }
    }
    return plan;
}

std::vector<InfoSeg> apply_shrink(const ShrinkPlan& plan, const std::vector<InfoSeg>& segments,
                                  const TextMetrics& primary_fm) {
    if (segments.empty()) {
        return {};
    }
    std::vector<const InfoSeg*> metrics;
    for (std::size_t i = 1; i < segments.size(); ++i) {
        metrics.push_back(&segments[i]);
    }
    const std::size_t target = std::min(plan.folded_count(), metrics.size());
    std::vector<const InfoSeg*> dropped;
    for (const std::string& id : plan.folded) {
        if (dropped.size() >= target) {
            break;
        }
        for (const InfoSeg* seg : metrics) {
            if (seg->seg_id == id &&
                std::find(dropped.begin(), dropped.end(), seg) == dropped.end()) {
                dropped.push_back(seg);
                break;
            }
        }
    }
    // A plan frozen during a drag may name ids no longer in the row.
    for (auto it = metrics.rbegin(); it != metrics.rend() && dropped.size() < target; ++it) {
        if (std::find(dropped.begin(), dropped.end(), *it) == dropped.end()) {
            dropped.push_back(*it);
        }
    }
    std::vector<InfoSeg> row;
    row.push_back(plan.elide_primary ? elide_primary_segment(segments.front(), primary_fm)
                                     : segments.front());
    for (const InfoSeg* seg : metrics) {
        if (std::find(dropped.begin(), dropped.end(), seg) == dropped.end()) {
            row.push_back(*seg);
        }
    }
    if (!dropped.empty()) {
        row.push_back(chip_segment(dropped.size(), folded_alert(dropped)));
    }
    return row;
}

int anchored_x(int x, int width, int new_width, int screen_left, int screen_width) {
    if (screen_width <= 0) {
        return x;
    }
    const double centre = x + width / 2.0;
    const double offset = centre - screen_left;
    const double third = screen_width / 3.0;
    if (offset < third) {
        return x;
    }
    if (offset >= 2 * third) {
        return round_half_even(x + width - static_cast<double>(new_width));
    }
    return round_half_even(centre - new_width / 2.0);
}

}  // namespace pet::island
