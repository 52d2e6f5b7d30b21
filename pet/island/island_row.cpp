#include "pet/island/island_row.h"

#include <cmath>
#include <cstdio>

#include "pet/base/config_value_rules.h"
#include "pet/base/text_chars.h"
#include "pet/island/segments.h"

namespace pet::island {

namespace {

bool switch_on(const json::Json& group, const char* key) {
    if (!group.is_object() || !group.contains(key)) {
        return true;
    }
    const json::Json& value = group.at(key);
    return value.is_boolean() ? value.get<bool>() : config::is_truthy(value);
}

}  // namespace

std::string clock_text(int hour, int minute) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", hour % 100, minute % 100);
    return buffer;
}

InfoSeg primary_segment(const PrimaryInputs& inputs) {
    InfoSeg seg{KIND_PRIMARY, PRIMARY_ID, "", "", TIME_SAMPLE, STATE_OK, 0, "", ""};
    if (inputs.mode == "custom") {
        const std::string text = text::trimmed(inputs.custom_text);
        seg.text = text.empty() ? CUSTOM_FALLBACK : text;
        seg.box_text = seg.text;
        seg.elide_px = PRIMARY_ELIDE_PX;
    } else if (inputs.mode == "balance_tier") {
        // The calendar's tier text, worked out by the island at each build.
        seg.text = inputs.tier_text;
        seg.box_text = TIER_SAMPLE;
    } else if (inputs.mode == "balance") {
        seg.text = inputs.balance_text;
        seg.box_text = BALANCE_SAMPLE;
    } else {
        seg.text = inputs.clock_text;
    }
    return seg;
}

VisibleParts visible_parts(const json::Json& group) {
    VisibleParts parts{switch_on(group, "show_icon"), switch_on(group, "show_name"),
                       switch_on(group, "show_info"), switch_on(group, "show_status")};
    if (!parts.icon && !parts.name && !parts.info && !parts.status) {
        parts.info = true;
    }
    return parts;
}

double lead_width(const VisibleParts& parts) {
    return CONTENT_PAD_PX + (parts.icon ? ICON_PX + ICON_GAP_PX : 0.0);
}

double trail_width(const VisibleParts& parts) {
    return CONTENT_PAD_PX + (parts.status ? STATUS_GAP_PX + STATUS_DOT_PX : 0.0);
}

PlanInputs make_plan_inputs(const VisibleParts& parts, const std::string& name, int name_w,
                            const std::vector<InfoSeg>& row, std::vector<FontKey> fonts,
                            double pixel_ratio, int budget) {
    PlanInputs inputs;
    inputs.parts = parts;
    inputs.name = name;
    inputs.name_w = name_w;
    for (const InfoSeg& seg : row) {
        inputs.segments.push_back({seg.seg_id, seg.label, seg.box_text, seg.unit, seg.elide_px,
                                   seg.kind == KIND_PRIMARY ? seg.text : std::string()});
    }
    inputs.fonts = std::move(fonts);
    inputs.pixel_ratio_milli = std::llround(pixel_ratio * 1000.0);
    inputs.budget = budget;
    return inputs;
}

const ShrinkPlan& RowPlanCache::plan(const PlanInputs& inputs, bool dragging,
                                     const std::function<ShrinkPlan()>& compute,
                                     const std::function<void(const ShrinkPlan&)>& on_new_plan) {
    if (plan_ && key_ && *key_ == inputs) {
        seen_ = inputs;
        return *plan_;
    }
    if (dragging && plan_) {
        return *plan_;
    }
    seen_ = inputs;
    plan_ = compute();
    key_ = inputs;
    if (on_new_plan) {
        on_new_plan(*plan_);
    }
    return *plan_;
}

std::string RowPlanCache::structure_key() const {
    std::string key;
    const auto add = [&key](const std::string& part) {
        key += part;
        key += '\x1f';
    };
    add(std::to_string(seen_.parts.icon) + std::to_string(seen_.parts.name) +
        std::to_string(seen_.parts.info) + std::to_string(seen_.parts.status));
    add(seen_.name + "/" + std::to_string(seen_.name_w));
    for (const PlanSegmentInput& seg : seen_.segments) {
        add(seg.id + "|" + seg.label + "|" + seg.box_text + "|" + seg.unit + "|" +
            std::to_string(seg.elide_px));
    }
    for (const FontKey& font : seen_.fonts) {
        for (const auto& entry : font) {
            key += entry ? std::to_string(*entry) : "-";
            key += ',';
        }
    }
    add(std::to_string(seen_.pixel_ratio_milli) + "/" + std::to_string(seen_.budget));
    if (plan_) {
        add(std::to_string(plan_->level) + "|" + plan_->name);
        for (const std::string& id : plan_->folded) {
            add(id);
        }
    }
    return key;
}

}  // namespace pet::island
