#include "pet/island/segment_declaration.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/island/segment_fields.h"

namespace pet::island {

namespace {

using json::Json;

struct DeclarationTable {
    std::mutex lock;
    std::vector<DeclarationPtr> ordered;
};

struct ThresholdTable {
    std::mutex lock;
    std::map<std::string, Thresholds> lines{{CPU, {80.0, 92.0}}, {MEM, {85.0, 95.0}}};
};

struct OversizeWarned {
    std::mutex lock;
    std::set<std::pair<std::string, FontKey>> pairs;
};

DeclarationTable& declaration_table() {
    static DeclarationTable table;
    return table;
}

ThresholdTable& threshold_table() {
    static ThresholdTable table;
    return table;
}

OversizeWarned& oversize_warned() {
    static OversizeWarned warned;
    return warned;
}

bool is_registered(const std::string& id) {
    return get_segment(id) != nullptr;
}

std::string single_line_text(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

}  // namespace

std::string error_kind_text(const std::exception& error) {
    if (const auto* kinded = dynamic_cast<const KindedError*>(&error)) {
        return kinded->kind() + ": " + error.what();
    }
    const char* kind = "Exception";
    if (dynamic_cast<const SegmentTypeError*>(&error)) {
        kind = "TypeError";
    } else if (dynamic_cast<const SegmentValueError*>(&error)) {
        kind = "ValueError";
    }
    return std::string(kind) + ": " + error.what();
}

namespace {

std::optional<Thresholds> clean_thresholds(const std::string& id, const Json& value) {
    // The shared field checks hold the threshold rule and its messages.
    const Json id_value = id;
    const Json sample = "0";
    SegmentFieldInput input;
    input.id = &id_value;
    input.max_text = &sample;
    input.thresholds = &value;
    auto checked = check_segment_fields(input);
    if (auto* error = std::get_if<std::string>(&checked)) {
        throw SegmentValueError(*error);
    }
    return std::get<SegmentFields>(checked).thresholds;
}

}  // namespace

SegmentDeclaration::SegmentDeclaration(SegmentDeclarationFields fields)
    : id_(std::move(fields.id)),
      format_value_(std::move(fields.format_value)),
      read_(std::move(fields.read)) {
    if (auto error = segment_id_error(Json(id_))) {
        throw SegmentValueError(*error);
    }
    if (!format_value_) {
        throw SegmentValueError("段 " + single_quoted(id_) +
                                " 缺少 format_value（值 → 文案的可调用对象）");
    }
    // An empty threshold list counts as given and is refused by the rule.
    const Json thresholds =
        fields.thresholds ? (fields.thresholds->is_null() ? Json::array() : *fields.thresholds)
                          : Json();
    const Json id_value = id_;
    const Json label = fields.label;
    const Json unit = fields.unit;
    const Json unit_full = fields.unit_full;
    const Json source = fields.source;
    const Json detail = fields.detail;
    SegmentFieldInput input;
    input.id = &id_value;
    input.max_text = &fields.max_text;
    input.label = &label;
    input.unit = &unit;
    input.unit_full = &unit_full;
    input.source = &source;
    input.detail = &detail;
    input.thresholds = fields.thresholds ? &thresholds : nullptr;
    auto checked = check_segment_fields(input);
    if (auto* error = std::get_if<std::string>(&checked)) {
        throw SegmentValueError(*error);
    }
    SegmentFields& clean = std::get<SegmentFields>(checked);
    max_text_ = std::move(clean.max_text);
    label_ = std::move(clean.label);
    unit_ = std::move(clean.unit);
    unit_full_ = std::move(clean.unit_full);
    source_ = std::move(clean.source);
    detail_ = std::move(clean.detail);
    thresholds_ = clean.thresholds;
}

SegmentSnapshot SegmentDeclaration::probe_snapshot() const {
    return SegmentSnapshot(id_, label_, "", max_text_);
}

int SegmentDeclaration::width_px(const TextMetrics& metrics,
                                 const std::optional<FontKey>& font_key) const {
    int width = measure_segment_width(probe_snapshot(), metrics, font_key);
    if (!unit_.empty()) {
        width += 1 + metrics.horizontal_advance(unit_);
    }
    return width;
}

SegmentSnapshot SegmentDeclaration::degraded(const std::string& state,
                                             const std::string& reason) const {
    Json detail = Json::object();
    detail["unit_full"] = unit_full_;
    detail["source"] = source_;
    detail["detail"] = detail_;
    if (!reason.empty()) {
        const std::string kept = text::trimmed(single_line_text(reason));
        detail["error_reason"] = first_code_points(kept, MAX_DETAIL_CHARS);
    }
    return SegmentSnapshot(id_, label_, "", max_text_, state, std::move(detail));
}

SegmentSnapshot SegmentDeclaration::snapshot(const Json& value, const std::string& state,
                                             const std::string& error_reason) const {
    if (state != STATE_OK) {
        return degraded(state, error_reason);
    }
    std::string text;
    try {
        const std::optional<std::string> formatted = format_value_(value);
        if (!formatted) {
            throw SegmentValueError("段 " + id_ +
                                    " 的 format_value 没有返回值（是不是忘了 return？）");
        }
        text = single_line_text(*formatted);
        const std::size_t length = code_point_count(text);
        if (length > static_cast<std::size_t>(MAX_VALUE_CHARS)) {
            log::warning("段 " + id_ + " 的读数 " + std::to_string(length) + " 字符超过 " +
                         std::to_string(MAX_VALUE_CHARS) + " 字符上限，已截断（防度量长任务）");
            text = first_code_points(text, MAX_VALUE_CHARS);
        }
    } catch (const std::exception& error) {
        const std::string reason = error_kind_text(error);
        log::warning("段 " + id_ + " 的格式化函数抛异常，已降为 error 态：" + reason);
        return degraded(STATE_ERROR, reason);
    } catch (...) {
        const std::string reason = "Exception: unknown";
        log::warning("段 " + id_ + " 的格式化函数抛异常，已降为 error 态：" + reason);
        return degraded(STATE_ERROR, reason);
    }
    Json detail = degraded(STATE_OK, "").detail;
    return SegmentSnapshot(id_, label_, text, max_text_, STATE_OK, std::move(detail));
}

SegmentSnapshot SegmentDeclaration::sample() const {
    if (!read_) {
        return degraded(STATE_ERROR, "段未声明数据源（read）");
    }
    Json raw;
    try {
        raw = read_();
    } catch (const std::exception& error) {
        const std::string reason = error_kind_text(error);
        log::warning("段 " + id_ + " 的取值函数抛异常，已降为 error 态：" + reason);
        return degraded(STATE_ERROR, reason);
    } catch (...) {
        const std::string reason = "Exception: unknown";
        log::warning("段 " + id_ + " 的取值函数抛异常，已降为 error 态：" + reason);
        return degraded(STATE_ERROR, reason);
    }
    return snapshot(raw);
}

DeclarationPtr register_segment(const SegmentDeclaration& declaration) {
    auto stored = std::make_shared<const SegmentDeclaration>(declaration);
    {
        DeclarationTable& table = declaration_table();
        std::lock_guard<std::mutex> hold(table.lock);
        for (const DeclarationPtr& existing : table.ordered) {
            if (existing->id() == declaration.id()) {
                throw SegmentValueError("段 id 重复注册：" + single_quoted(declaration.id()) +
                                        "（同一 id 只允许一段）");
            }
        }
        table.ordered.push_back(stored);
    }
    if (declaration.thresholds()) {
        put_thresholds(declaration.id(), *declaration.thresholds());
    }
    return stored;
}

DeclarationPtr register_segment(SegmentDeclarationFields fields) {
    return register_segment(SegmentDeclaration(std::move(fields)));
}

bool unregister_segment(const std::string& segment_id) {
    {
        DeclarationTable& table = declaration_table();
        std::lock_guard<std::mutex> hold(table.lock);
        const auto found =
            std::find_if(table.ordered.begin(), table.ordered.end(),
                         [&](const DeclarationPtr& item) { return item->id() == segment_id; });
        if (found == table.ordered.end()) {
            return false;
        }
        table.ordered.erase(found);
    }
    erase_thresholds(segment_id);
    {
        OversizeWarned& warned = oversize_warned();
        std::lock_guard<std::mutex> hold(warned.lock);
        std::erase_if(warned.pairs, [&](const auto& pair) { return pair.first == segment_id; });
    }
    // A new declaration under the same id must be measured again.
    clear_width_cache();
    return true;
}

DeclarationPtr get_segment(const std::string& segment_id) {
    DeclarationTable& table = declaration_table();
    std::lock_guard<std::mutex> hold(table.lock);
    for (const DeclarationPtr& item : table.ordered) {
        if (item->id() == segment_id) {
            return item;
        }
    }
    return nullptr;
}

std::vector<DeclarationPtr> segment_declarations() {
    DeclarationTable& table = declaration_table();
    std::lock_guard<std::mutex> hold(table.lock);
    return table.ordered;
}

void clear_segments() {
    for (const DeclarationPtr& item : segment_declarations()) {
        unregister_segment(item->id());
    }
    {
        OversizeWarned& warned = oversize_warned();
        std::lock_guard<std::mutex> hold(warned.lock);
        warned.pairs.clear();
    }
    clear_width_cache();
}

bool judge_oversize(const DeclaredBox& declaration, const TextMetrics& metrics,
                    const std::optional<FontKey>& font_key) {
    const FontKey key = font_key ? *font_key : font_metrics_key(metrics);
    const int width = declaration.width_px(metrics, key);
    if (width <= MAX_SEGMENT_WIDTH_PX) {
        return false;
    }
    bool first = false;
    {
        OversizeWarned& warned = oversize_warned();
        std::lock_guard<std::mutex> hold(warned.lock);
        first = warned.pairs.insert({declaration.box_id(), key}).second;
    }
    if (first) {
        log::warning(
            "第三方段 " + declaration.box_id() + " 的声明盒宽 " + std::to_string(width) +
            "px 超过 " + std::to_string(MAX_SEGMENT_WIDTH_PX) +
            "px 上限：记入 +N 首批折叠候选名单（注册保留，但它会先被折进 chip；超长段自付成本）");
    }
    return true;
}

std::vector<std::string> oversize_segment_ids(const TextMetrics& metrics,
                                              const std::optional<FontKey>& font_key) {
    const FontKey key = font_key ? *font_key : font_metrics_key(metrics);
    std::vector<std::string> ids;
    for (const DeclarationPtr& item : segment_declarations()) {
        if (judge_oversize(*item, metrics, key)) {
            ids.push_back(item->id());
        }
    }
    return ids;
}

std::optional<Thresholds> alert_thresholds(const std::string& segment_id) {
    ThresholdTable& table = threshold_table();
    std::lock_guard<std::mutex> hold(table.lock);
    const auto found = table.lines.find(segment_id);
    return found == table.lines.end() ? std::nullopt : std::optional<Thresholds>(found->second);
}

void put_thresholds(const std::string& segment_id, const Thresholds& thresholds) {
    ThresholdTable& table = threshold_table();
    std::lock_guard<std::mutex> hold(table.lock);
    table.lines[segment_id] = thresholds;
}

void erase_thresholds(const std::string& segment_id) {
    if (is_builtin_segment_id(segment_id)) {
        return;
    }
    ThresholdTable& table = threshold_table();
    std::lock_guard<std::mutex> hold(table.lock);
    table.lines.erase(segment_id);
}

std::optional<Thresholds> seed_thresholds(const std::string& segment_id, const Json& thresholds) {
    if (thresholds.is_null() || is_registered(segment_id)) {
        return std::nullopt;
    }
    std::optional<Thresholds> clean;
    try {
        clean = clean_thresholds(segment_id, thresholds);
    } catch (const SegmentValueError& error) {
        log::warning("段 " + segment_id + " 的声明阈值非法，未并入告警表：" + error.what());
        return std::nullopt;
    }
    if (clean) {
        put_thresholds(segment_id, *clean);
    }
    return clean;
}

bool drop_thresholds(const std::string& segment_id) {
    if (is_builtin_segment_id(segment_id) || is_registered(segment_id)) {
        return false;
    }
    ThresholdTable& table = threshold_table();
    std::lock_guard<std::mutex> hold(table.lock);
    return table.lines.erase(segment_id) > 0;
}

}  // namespace pet::island
