// The card's context of each metric row, read from the samples the slots
// hold: the card itself never asks a source.
#include <string>

#include "pet/base/text_chars.h"
#include "pet/island/metric_slots.h"
#include "pet/island/segment_declaration.h"
#include "pet/island/segments.h"

namespace pet::island {

namespace {

std::string found_or_empty(const std::map<std::string, std::string>& map, const std::string& id) {
    const auto found = map.find(id);
    return found == map.end() ? std::string() : found->second;
}

std::string json_text(const json::Json& object, const char* key) {
    if (!object.is_object()) {
        return {};
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::string MetricSlots::failure_reason(const std::string& id) const {
    std::vector<std::string> reasons;
    bool executable = false;
    if (extension_declared(id, &executable)) {
        if (const auto sample = ext_samples_.find(id); sample != ext_samples_.end()) {
            reasons.push_back(sample->second.error_reason);
        }
        reasons.push_back(found_or_empty(ext_hold_, id));
        reasons.emplace_back("组件采样失败");
    } else if (id == FPS) {
        reasons.push_back(fps_ ? fps_->reason() : std::string());
    } else if (id == GPU) {
        reasons.push_back(gpu_sample_ ? gpu_sample_->error_reason : std::string());
    } else if (id == CPU || id == MEM) {
        reasons.push_back(sys_sample_ ? sys_sample_->error_reason : std::string());
    }
    reasons.push_back(found_or_empty(gpu_hold_, id));
    reasons.push_back(found_or_empty(sys_hold_, id));
    for (const std::string& reason : reasons) {
        if (const std::string trimmed = text::trimmed(reason); !trimmed.empty()) {
            return trimmed;
        }
    }
    return "采样失败";
}

CardSegmentContext MetricSlots::card_context(const std::string& id) const {
    CardSegmentContext context;
    context.failure_reason = failure_reason(id);
    bool executable = false;
    if (extension_declared(id, &executable)) {
        context.component = true;
        if (const DeclarationPtr declared = get_segment(id)) {
            context.source = declared->source();
            context.unit_full = declared->unit_full();
            context.component_detail = declared->detail();
        } else if (const auto found = declarations_.find(id); found != declarations_.end()) {
            context.source = found->second.source;
            context.unit_full = found->second.unit_full;
            context.component_detail = found->second.detail;
        }
        if (const auto sample = ext_samples_.find(id); sample != ext_samples_.end()) {
            context.sample_time_s = sample->second.sampled_at;
        }
    } else if (id == NETWORK) {
        if (net_sample_) {
            context.sample_time_s = net_sample_->sampled_at;
        }
    } else if (id == CPU || id == MEM) {
        if (sys_sample_) {
            context.sample_time_s = sys_sample_->sampled_at;
        }
    } else if (id == GPU) {
        if (gpu_sample_) {
            context.sample_time_s = gpu_sample_->sampled_at;
            context.unit_full = json_text(gpu_sample_->detail, "unit_full");
            context.hint_parts = {
                context.unit_full.empty() ? std::string(GPU_UNIT_FULL) : context.unit_full,
                json_text(gpu_sample_->detail, "text"),
                json_text(gpu_sample_->detail, "names_error"),
                json_text(gpu_sample_->detail, "source")};
        } else {
            context.hint_parts = {GPU_UNIT_FULL};
        }
    } else if (id == FPS) {
        context.fps_reason = fps_ ? fps_->reason() : std::string();
    }
    return context;
}

}  // namespace pet::island
