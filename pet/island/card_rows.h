// What the expanded card lists, as plain texts: one row per metric id with
// its value and context (full unit, source, age of the reading) or the
// reason it has none, and the card's measured geometry. Only width samples,
// never readings, size the card, so a new reading never moves it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pet/island/row_layout.h"
#include "pet/island/text_metrics.h"

namespace pet::island {

inline constexpr const char* CARD_UNAVAILABLE_NOTE = "该指标不可用";
inline constexpr const char* CARD_UNKNOWN_REASON = "未注册的段 id";
inline constexpr const char* CARD_SOURCE_SYS = "本机采样";
inline constexpr const char* CARD_UPDATED_SAMPLE = "00 秒前";
inline constexpr const char* CARD_EMPTY_MESSAGE = "（暂无最近消息）";
inline constexpr const char* GPU_UNIT_FULL = "最忙 GPU 引擎占用（非总算力）";
inline constexpr int CARD_MARGIN_X = 16;
inline constexpr int CARD_MARGIN_TOP = 10;
inline constexpr int CARD_MARGIN_BOTTOM = 12;
inline constexpr int CARD_LINE_GAP = 3;
inline constexpr int CARD_SECTION_GAP = 10;
inline constexpr int CARD_SEPARATOR_PX = 1;
inline constexpr int CARD_COLUMN_GAP = 8;
inline constexpr int CARD_NAME_MAX_PX = 44;
inline constexpr int CARD_ROW_INNER = 2;
inline constexpr int CARD_DETAIL_MIN_PX = 96;
inline constexpr int CARD_MESSAGE_LINES = 2;
inline constexpr int CARD_BUTTON_H = 28;
inline constexpr int CARD_STATUS_GAP = 6;
inline constexpr int CARD_WIDTH = 340;
inline constexpr int CARD_WIDTH_MAX = 420;
inline constexpr int CARD_AUTO_COLLAPSE_MS = 15000;
inline constexpr int CARD_TICK_MS = 1000;
inline constexpr int CARD_HINT_MAX_CHARS = 240;

struct CardMetricRow {
    std::string seg_id;
    std::string name;
    std::string value;
    std::string value_sample;
    std::string unit_full;
    std::string source;
    std::string updated;
    std::string state;
    std::string severity;
    std::string note;
    std::string hint;

    std::string detail() const;
    std::string detail_short() const;
    std::string detail_sample() const;
    bool operator==(const CardMetricRow&) const = default;
};

// What the island knows of one id beyond its segment record.
struct CardSegmentContext {
    std::optional<double> sample_time_s;  // monotonic
    std::string source;                   // empty: the built-in rows' own
    std::string unit_full;                // empty: the built-in full unit
    std::string failure_reason;           // why an error or unknown state
    bool component = false;
    std::string component_detail;
    // The frame-rate slot's reason for having no reading.
    std::string fps_reason;
    // The hint's parts where the source gives them (GPU, frame rate).
    std::vector<std::string> hint_parts;
};

struct CardRowInputs {
    std::vector<std::string> metric_ids;
    // The full, unshrunk row; folded segments included.
    std::vector<InfoSeg> composed;
    // Ids the machine cannot provide now, with the reason.
    std::map<std::string, std::string> unavailable;
    std::vector<std::string> folded;
    std::function<CardSegmentContext(const std::string&)> context;
    double now_s = 0;
};

std::string unavailable_note(const std::string& reason);
// "未采样", "刚刚", "12 秒前", "3 分钟前", "2 小时前".
std::string card_updated_text(std::optional<double> sample_time_s, double now_s);
// Non-empty parts on one line each, joined by " · ", cut to 240 characters.
std::string card_hint_text(const std::vector<std::string>& parts);
std::vector<CardMetricRow> card_metric_rows(const CardRowInputs& inputs);

// The layers the card measures with.
struct CardMetrics {
    const TextMetrics& primary;
    const TextMetrics& value;
    const TextMetrics& name;
    const TextMetrics& aux;
};

struct CardGeometry {
    int width = CARD_WIDTH;
    int content_width = CARD_WIDTH - 2 * CARD_MARGIN_X;
    int name_w = 0;
    int value_w = 0;
    int detail_w = 0;
    int row_height = 0;
    int name_offset = 0;
    int value_offset = 0;
    int aux_offset = 0;
    int overview = 0;
    int metrics = 0;
    int message = 0;
    int actions = CARD_SECTION_GAP + CARD_BUTTON_H;
    int height = 0;
};

// Width first (from the rows' samples and the capsule width); the message's
// line count is measured at that width by the caller and given to heights.
CardGeometry card_widths(const std::vector<CardMetricRow>& rows, int capsule_width,
                         const CardMetrics& metrics);
void card_heights(CardGeometry& geometry, std::size_t row_count, int message_lines,
                  const CardMetrics& metrics);

}  // namespace pet::island
