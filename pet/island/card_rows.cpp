#include "pet/island/card_rows.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "pet/base/text_chars.h"
#include "pet/island/agent_status.h"
#include "pet/island/segments.h"

namespace pet::island {

namespace {

const std::map<std::string, std::string>& metric_names() {
    static const std::map<std::string, std::string> names = {
        {NETWORK, "网络"}, {CPU, "CPU"}, {MEM, "内存"}, {GPU, "GPU"}, {FPS, "FPS"}};
    return names;
}

const std::map<std::string, std::string>& unit_full_texts() {
    static const std::map<std::string, std::string> units = {
        {NETWORK, "速率 KB/s · 延迟 ms"}, {CPU, "百分比"}, {MEM, "百分比"}};
    return units;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += " · ";
        }
        out += part;
    }
    return out;
}

std::string row_name(const std::string& id, const std::string& label) {
    if (const auto found = metric_names().find(id); found != metric_names().end()) {
        return found->second;
    }
    return label.empty() ? first_code_points(id, 6) : label;
}

bool is_builtin(const std::string& id) {
    return metric_names().count(id) != 0;
}

CardMetricRow segment_row(const InfoSeg& seg, bool folded, const CardSegmentContext& context,
                          double now_s) {
    CardMetricRow row;
    row.seg_id = seg.seg_id;
    row.state = seg.state;
    row.severity = seg.severity;
    row.value = seg.state == STATE_OK ? seg.text + seg.unit : seg.text;
    row.value_sample = seg.box_text + seg.unit;
    row.name = row_name(seg.seg_id, seg.label);
    std::optional<double> sample_time;
    if (context.component || is_builtin(seg.seg_id)) {
        row.source = context.source.empty() ? std::string(CARD_SOURCE_SYS) : context.source;
        sample_time = context.sample_time_s;
        const auto unit = unit_full_texts().find(seg.seg_id);
        row.unit_full = !context.unit_full.empty()        ? context.unit_full
                        : unit != unit_full_texts().end() ? unit->second
                        : seg.seg_id == GPU               ? std::string(GPU_UNIT_FULL)
                                                          : std::string();
    }
    if (seg.state == STATE_OK) {
        row.updated = card_updated_text(sample_time, now_s);
        if (folded) {
            row.updated = "已折叠 · " + row.updated;
        }
    } else if (seg.state == STATE_SAMPLING) {
        row.updated = folded ? "已折叠 · 暂停采样" : "采样中";
    } else if (seg.state == STATE_ERROR || (seg.state == STATE_UNSUPPORTED && context.component)) {
        const std::string reason = text::trimmed(context.failure_reason);
        row.note = unavailable_note(reason.empty() ? "采样失败" : reason);
    } else if (seg.seg_id == FPS) {
        const std::string reason = text::trimmed(context.fps_reason);
        row.note = reason.empty() ? unavailable_note(CARD_UNKNOWN_REASON) : reason;
    } else {
        const std::string reason = text::trimmed(context.failure_reason);
        row.note = unavailable_note(reason.empty() ? CARD_UNKNOWN_REASON : reason);
    }
    if (context.component) {
        row.hint = card_hint_text({row.unit_full, context.component_detail, row.source, row.note,
                                   seg.state == STATE_OK ? "采样于 " + row.updated : ""});
    } else if (!context.hint_parts.empty()) {
        std::vector<std::string> parts = context.hint_parts;
        parts.push_back(row.note);
        if (seg.state == STATE_OK) {
            parts.push_back("采样于 " + row.updated);
        }
        row.hint = card_hint_text(parts);
    }
    return row;
}

CardMetricRow unavailable_row(const std::string& id, const std::string& reason) {
    CardMetricRow row;
    row.seg_id = id;
    const auto found = metric_names().find(id);
    row.name = found != metric_names().end() ? found->second : first_code_points(id, 6);
    row.value = UNKNOWN_TEXT;
    row.value_sample = UNKNOWN_TEXT;
    row.state = STATE_UNSUPPORTED;
    row.note = unavailable_note(text::trimmed(reason));
    row.hint = row.note;
    return row;
}

int widest(const std::vector<CardMetricRow>& rows, std::string (*text)(const CardMetricRow&),
           const TextMetrics& metrics) {
    int width = 0;
    for (const CardMetricRow& row : rows) {
        width = std::max(width, metrics.horizontal_advance(text(row)));
    }
    return width;
}

}  // namespace

std::string CardMetricRow::detail() const {
    return note.empty() ? joined({unit_full, source, updated}) : note;
}

std::string CardMetricRow::detail_short() const {
    return note.empty() ? joined({source, updated}) : note;
}

std::string CardMetricRow::detail_sample() const {
    return note.empty() ? joined({unit_full, source, CARD_UPDATED_SAMPLE}) : note;
}

std::string unavailable_note(const std::string& reason) {
    std::string note = CARD_UNAVAILABLE_NOTE;
    note.append("：").append(reason);
    return note;
}

std::string card_updated_text(std::optional<double> sample_time_s, double now_s) {
    if (!sample_time_s || std::isnan(*sample_time_s)) {
        return "未采样";
    }
    const double elapsed = std::max(0.0, now_s - *sample_time_s);
    if (elapsed < 1.0) {
        return "刚刚";
    }
    if (elapsed < 60.0) {
        return std::to_string(static_cast<long long>(elapsed)) + " 秒前";
    }
    if (elapsed < 3600.0) {
        return std::to_string(static_cast<long long>(elapsed / 60.0)) + " 分钟前";
    }
    return std::to_string(static_cast<long long>(std::min(elapsed / 3600.0, 1e15))) + " 小时前";
}

std::string card_hint_text(const std::vector<std::string>& parts) {
    std::vector<std::string> lines;
    for (const std::string& part : parts) {
        QString line = QString::fromStdString(part);
        line.replace('\r', ' ').replace('\n', ' ');
        lines.push_back(line.trimmed().toStdString());
    }
    return first_code_points(joined(lines), CARD_HINT_MAX_CHARS);
}

std::vector<CardMetricRow> card_metric_rows(const CardRowInputs& inputs) {
    std::vector<CardMetricRow> rows;
    for (const std::string& id : inputs.metric_ids) {
        if (const auto reason = inputs.unavailable.find(id); reason != inputs.unavailable.end()) {
            rows.push_back(unavailable_row(id, reason->second));
            continue;
        }
        const auto seg = std::find_if(
            inputs.composed.begin(), inputs.composed.end(),
            [&id](const InfoSeg& s) { return s.seg_id == id && s.kind != KIND_PRIMARY; });
        if (seg == inputs.composed.end()) {
            continue;
        }
        const bool folded =
            std::find(inputs.folded.begin(), inputs.folded.end(), id) != inputs.folded.end();
        const CardSegmentContext context =
            inputs.context ? inputs.context(id) : CardSegmentContext{};
        rows.push_back(segment_row(*seg, folded, context, inputs.now_s));
    }
    return rows;
}

CardGeometry card_widths(const std::vector<CardMetricRow>& rows, int capsule_width,
                         const CardMetrics& metrics) {
    CardGeometry g;
    if (rows.empty()) {
        g.width = std::max(capsule_width, CARD_WIDTH);
    } else {
        g.name_w = std::min(CARD_NAME_MAX_PX,
                            widest(
                                rows, [](const CardMetricRow& r) { return r.name; }, metrics.name));
        const int values = widest(
            rows, [](const CardMetricRow& r) { return r.value_sample; }, metrics.value);
        const int details = widest(
            rows, [](const CardMetricRow& r) { return r.detail_sample(); }, metrics.aux);
        const int natural =
            2 * CARD_MARGIN_X + g.name_w + CARD_COLUMN_GAP + values + CARD_COLUMN_GAP + details;
        g.width = std::max(capsule_width, std::min(CARD_WIDTH_MAX, std::max(CARD_WIDTH, natural)));
        g.content_width = std::max(1, g.width - 2 * CARD_MARGIN_X);
        g.value_w = std::min(values, std::max(1, g.content_width - g.name_w - 2 * CARD_COLUMN_GAP -
                                                     CARD_DETAIL_MIN_PX));
        g.detail_w = std::max(0, g.content_width - g.name_w - 2 * CARD_COLUMN_GAP - g.value_w);
        return g;
    }
    g.content_width = std::max(1, g.width - 2 * CARD_MARGIN_X);
    g.detail_w = g.content_width;
    return g;
}

void card_heights(CardGeometry& g, std::size_t row_count, int message_lines,
                  const CardMetrics& metrics) {
    const auto height_of = [](const TextMetrics& m) { return m.height().value_or(0); };
    const auto ascent_of = [](const TextMetrics& m) { return m.ascent().value_or(0); };
    const int baseline = CARD_ROW_INNER + ascent_of(metrics.value);
    g.name_offset = std::max(0, baseline - ascent_of(metrics.name));
    g.value_offset = std::max(0, baseline - ascent_of(metrics.value));
    g.aux_offset = std::max(0, baseline - ascent_of(metrics.aux));
    g.row_height = std::max({g.name_offset + height_of(metrics.name),
                             g.value_offset + height_of(metrics.value),
                             g.aux_offset + height_of(metrics.aux)}) +
                   CARD_ROW_INNER;
    const int aux = height_of(metrics.aux);
    g.overview = height_of(metrics.primary) + CARD_LINE_GAP + aux + CARD_LINE_GAP +
                 std::max(aux, STATUS_DOT_SIZE_PX);
    g.metrics = row_count == 0 ? 0
                               : 2 * CARD_SECTION_GAP + CARD_SEPARATOR_PX +
                                     static_cast<int>(row_count) * g.row_height;
    const int spacing = metrics.aux.line_spacing().value_or(aux);
    g.message = 2 * CARD_SECTION_GAP + CARD_SEPARATOR_PX + message_lines * spacing;
    g.actions = CARD_SECTION_GAP + CARD_BUTTON_H;
    g.height =
        CARD_MARGIN_TOP + g.overview + g.metrics + g.message + g.actions + CARD_MARGIN_BOTTOM;
}

}  // namespace pet::island
