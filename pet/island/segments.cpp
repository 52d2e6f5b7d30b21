#include "pet/island/segments.h"

#include <cmath>
#include <mutex>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/island/segment_fields.h"

namespace pet::island {

namespace {

using json::Json;

struct WidthCache {
    std::mutex lock;
    std::map<std::pair<std::string, FontKey>, int> widths;
};

WidthCache& width_cache() {
    static WidthCache cache;
    return cache;
}

int alert_rank(const std::string& level) {
    if (level == ALERT_CRIT) {
        return 2;
    }
    return level == ALERT_WARN ? 1 : 0;
}

std::string level_of_rank(int rank) {
    return rank == 2 ? ALERT_CRIT : rank == 1 ? ALERT_WARN : "";
}

}  // namespace

bool is_builtin_segment_id(std::string_view id) {
    for (std::string_view builtin : BUILTIN_SEGMENT_IDS) {
        if (id == builtin) {
            return true;
        }
    }
    return false;
}

void require_single_line(const char* field, const std::string& text) {
    if (text.find_first_of("\n\r") != std::string::npos) {
        throw SegmentValueError(std::string("段契约：") + field + " 必须单行（禁止 \\n / \\r）：" +
                                single_quoted(text));
    }
}

std::string clean_label(const std::string& owner_id, const std::string& label) {
    require_single_line("label", label);
    if (code_point_count(label) <= static_cast<std::size_t>(LABEL_MAX_CHARS)) {
        return label;
    }
    log::warning("段 " + owner_id + " 的 label " + single_quoted(label) + " 超过 " +
                 std::to_string(LABEL_MAX_CHARS) + " 字符，已截断（超长标签会挤掉字段盒）");
    return first_code_points(label, LABEL_MAX_CHARS);
}

SegmentSnapshot::SegmentSnapshot(std::string id_, std::string label_, std::string text_,
                                 std::string max_text_, std::string state_, Json detail_)
    : id(std::move(id_)),
      text(std::move(text_)),
      max_text(std::move(max_text_)),
      state(std::move(state_)),
      detail(std::move(detail_)) {
    require_single_line("id", id);
    if (id.empty()) {
        throw SegmentValueError("段契约：id 不能为空（它是折叠与卡片的稳定标识）");
    }
    label = clean_label(id, label_);
    require_single_line("text", text);
    require_single_line("max_text", max_text);
}

SegmentRegistry::SegmentRegistry(const std::vector<SegmentSnapshot>& segments) {
    for (const SegmentSnapshot& segment : segments) {
        add(segment);
    }
}

const SegmentSnapshot& SegmentRegistry::add(SegmentSnapshot segment) {
    if (index_.count(segment.id) != 0) {
        throw SegmentValueError("段 id 重复注册：" + single_quoted(segment.id) +
                                "（同一 id 只允许一段）");
    }
    index_[segment.id] = segments_.size();
    segments_.push_back(std::move(segment));
    return segments_.back();
}

const SegmentSnapshot* SegmentRegistry::get(const std::string& segment_id) const {
    const auto found = index_.find(segment_id);
    return found == index_.end() ? nullptr : &segments_[found->second];
}

int measure_segment_width(const SegmentSnapshot& seg, const TextMetrics& metrics,
                          const std::optional<FontKey>& font_key) {
    const auto key = std::make_pair(seg.id, font_key ? *font_key : font_metrics_key(metrics));
    WidthCache& cache = width_cache();
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        if (const auto found = cache.widths.find(key); found != cache.widths.end()) {
            return found->second;
        }
    }
    const int width =
        (seg.label.empty() ? 0 : metrics.horizontal_advance(seg.label) + LABEL_GAP_PX) +
        metrics.horizontal_advance(seg.max_text);
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.widths[key] = width;
    return width;
}

void clear_width_cache() {
    WidthCache& cache = width_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.widths.clear();
}

FieldBox format_field_box(const std::string& text, const std::string& max_text,
                          const TextMetrics& metrics) {
    const int box = metrics.horizontal_advance(max_text);
    const int measured = metrics.horizontal_advance(text);
    if (measured <= box) {
        return {text, box};
    }
    std::string cut = elide_to_width(text, box, metrics);
    log::warning("字段盒截断：" + single_quoted(text) + " 实测 " + std::to_string(measured) +
                 "px 超过盒宽 " + std::to_string(box) + "px（最坏样本 " + single_quoted(max_text) +
                 "），已右省略为 " + single_quoted(cut));
    return {std::move(cut), box};
}

std::pair<std::string, std::string> split_value_unit(const std::string& merged,
                                                     const std::string& unit) {
    if (unit.empty() || merged == unit || merged.size() < unit.size() ||
        merged.compare(merged.size() - unit.size(), unit.size(), unit) != 0) {
        return {merged, ""};
    }
    return {merged.substr(0, merged.size() - unit.size()), unit};
}

std::optional<std::string> render_compact(const SegmentSnapshot& seg) {
    if (seg.state == STATE_UNSUPPORTED) {
        return std::nullopt;
    }
    return seg.label + (seg.state == STATE_OK ? seg.text : std::string(UNKNOWN_TEXT));
}

std::string alert_severity(const std::string& segment_id, const Json& value,
                           const std::string& previous) {
    const std::optional<Thresholds> lines = alert_thresholds(segment_id);
    if (!lines) {
        return "";
    }
    const std::optional<double> reading =
        value.is_boolean() ? std::nullopt : config::number_from_value(value);
    if (!reading || !std::isfinite(*reading)) {
        return previous;
    }
    const auto [warn, crit] = *lines;
    const int held = alert_rank(previous);
    const double v = *reading;
    if (v >= crit || (held == 2 && v >= crit - ALERT_HYSTERESIS)) {
        return ALERT_CRIT;
    }
    if (v >= warn || (held >= 1 && v >= warn - ALERT_HYSTERESIS)) {
        return ALERT_WARN;
    }
    return "";
}

std::string highest_severity(const std::vector<std::string>& levels) {
    int best = 0;
    for (const std::string& level : levels) {
        best = std::max(best, alert_rank(level));
    }
    return level_of_rank(best);
}

}  // namespace pet::island
