// The metric segments of the row, built from what the slots read. No
// reading is invented: without a current one a segment shows "--" in a
// box of unchanged width, and one the machine cannot provide takes no
// place at all.
#include <cmath>

#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/island/component_providers.h"
#include "pet/island/metric_slots.h"
#include "pet/island/metric_text.h"
#include "pet/island/segment_declaration.h"
#include "pet/island/segments.h"

namespace pet::island {

namespace {

std::string state_text(const std::string& state, const std::string& value) {
    return state == STATE_OK ? value : UNKNOWN_TEXT;
}

std::string value_part(const std::string& merged, const std::string& unit) {
    return split_value_unit(merged, unit).first;
}

std::string first_chars(const std::string& text, int count) {
    return text::left_chars(QString::fromStdString(text), count).toStdString();
}

}  // namespace

InfoSeg MetricSlots::network_segment() const {
    InfoSeg seg{KIND_METRIC, NETWORK, "", UNKNOWN_TEXT, "", STATE_SAMPLING, 0, "", ""};
    seg.box_text =
        format_network_slot(NETWORK_BOX_BPS, NETWORK_BOX_BPS, NETWORK_BOX_LATENCY_MS, false);
    if (net_sample_) {
        seg.text = format_network_slot(net_sample_->down_bps, net_sample_->up_bps,
                                       net_sample_->latency_ms, net_sample_->latency_lost);
        seg.state = STATE_OK;
    }
    return seg;
}

InfoSeg MetricSlots::device_segment(const std::string& id) const {
    std::string state = STATE_SAMPLING;
    std::optional<double> value;
    if (!sys_sample_ || sys_pending_.count(id)) {
        state = sys_hold_.count(id) ? STATE_ERROR : STATE_SAMPLING;
    } else if (sys_sample_->state != STATE_OK) {
        state = STATE_ERROR;
    } else {
        value = id == CPU ? sys_sample_->cpu_percent : sys_sample_->mem_percent;
        state = value ? STATE_OK : STATE_SAMPLING;
    }
    const std::string text = value_part(state_text(state, format_percent(value)), PERCENT_UNIT);
    return {KIND_METRIC,
            id,
            id == CPU ? "CPU" : "内存",
            text,
            value_part(DEVICE_MAX_TEXT, PERCENT_UNIT),
            state,
            0,
            PERCENT_UNIT,
            alert(id)};
}

InfoSeg MetricSlots::gpu_segment() const {
    std::string state = STATE_SAMPLING;
    std::optional<double> value;
    if (!gpu_sample_) {
        state = gpu_hold_.count(GPU) ? STATE_ERROR : STATE_SAMPLING;
    } else {
        state = gpu_sample_->state;
        if (state == STATE_OK) {
            value = gpu_sample_->percent;
        }
    }
    const std::string text = value_part(state_text(state, format_percent(value)), PERCENT_UNIT);
    return {KIND_METRIC, GPU, "GPU",        text,      value_part(GPU_MAX_TEXT, PERCENT_UNIT),
            state,       0,   PERCENT_UNIT, alert(GPU)};
}

InfoSeg MetricSlots::component_segment(const std::string& id, const std::string& label,
                                       const std::string& max_text, const std::string& unit) const {
    std::string state = STATE_SAMPLING;
    std::string text;
    const auto stored = ext_samples_.find(id);
    if (stored == ext_samples_.end() || ext_pending_.count(id)) {
        state = ext_hold_.count(id) ? STATE_ERROR : STATE_SAMPLING;
    } else {
        state = stored->second.state.empty() ? STATE_SAMPLING : stored->second.state;
        text = stored->second.text;
    }
    return {KIND_METRIC,
            id,
            label,
            value_part(state_text(state, text), unit),
            value_part(max_text, unit),
            state,
            0,
            unit,
            alert(id)};
}

std::string MetricSlots::gpu_unavailable_reason() const {
    if (!gpu_sample_ || gpu_sample_->state != STATE_UNSUPPORTED) {
        return {};
    }
    const std::string reason = text::trimmed(gpu_sample_->error_reason);
    return reason.empty() ? GPU_NO_REASON : reason;
}

std::map<std::string, std::string> MetricSlots::unavailable_segments(
    const std::vector<std::string>& ids) const {
    std::map<std::string, std::string> unavailable;
    for (const std::string& id : ids) {
        if (id == GPU) {
            if (std::string reason = gpu_unavailable_reason(); !reason.empty()) {
                unavailable[id] = reason;
            }
        } else if (id == FPS) {
            if (std::string reason = fps_->unavailable_reason(); !reason.empty()) {
                unavailable[id] = reason;
            }
        } else if (!is_builtin_segment_id(id) && !get_segment(id)) {
            const auto found = declarations_.find(id);
            if (found != declarations_.end() && !found->second.provider_present) {
                unavailable[id] = found->second.missing_reason();
            }
        }
    }
    return unavailable;
}

std::vector<InfoSeg> MetricSlots::compose(const std::vector<std::string>& ids) const {
    const std::map<std::string, std::string> unavailable = unavailable_segments(ids);
    std::vector<InfoSeg> row;
    for (const std::string& id : ids) {
        if (unavailable.count(id)) {
            continue;
        }
        if (id == NETWORK) {
            row.push_back(network_segment());
        } else if (id == GPU) {
            row.push_back(gpu_segment());
        } else if (id == FPS) {
            row.push_back(fps_->segment());
        } else if (id == CPU || id == MEM) {
            row.push_back(device_segment(id));
        } else if (const DeclarationPtr registered = get_segment(id)) {
            row.push_back(component_segment(id, registered->label(), registered->max_text(),
                                            registered->unit()));
        } else if (const auto found = declarations_.find(id); found != declarations_.end()) {
            row.push_back(component_segment(id, found->second.label, found->second.max_text,
                                            found->second.unit));
        } else {
            row.push_back({KIND_METRIC, id, first_chars(id, LABEL_MAX_CHARS), UNKNOWN_TEXT,
                           UNKNOWN_TEXT, STATE_UNKNOWN, 0, "", ""});
        }
    }
    return row;
}

std::vector<std::string> MetricSlots::oversize_extension_ids(
    const std::vector<InfoSeg>& segments, const TextMetrics& value_metrics) const {
    std::vector<std::string> oversize;
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const std::string& id = segments[i].seg_id;
        if (is_builtin_segment_id(id)) {
            continue;
        }
        try {
            if (const DeclarationPtr registered = get_segment(id)) {
                if (judge_oversize(*registered, value_metrics)) {
                    oversize.push_back(id);
                }
                continue;
            }
            const auto found = declarations_.find(id);
            if (found == declarations_.end()) {
                continue;
            }
            if (judge_oversize(probe_declaration(found->second), value_metrics)) {
                oversize.push_back(id);
            }
        } catch (const std::exception& error) {
            log::warning("超宽段判决失败：" + id + "（退化为尾部优先）" + error.what());
        }
    }
    return oversize;
}

}  // namespace pet::island
