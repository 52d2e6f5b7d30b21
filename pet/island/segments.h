// The contract of the island's segments: what a segment is, its states
// with their common fallback, the fixed box measured from a declared
// worst-case sample, and the alert levels with their hysteresis. No
// segment may push the island out of shape: a reading never widens a box.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/island/island_components.h"
#include "pet/island/text_metrics.h"

namespace pet::island {

inline constexpr const char* NETWORK = "network";
inline constexpr const char* CPU = "cpu";
inline constexpr const char* MEM = "mem";
inline constexpr const char* GPU = "gpu";
inline constexpr const char* FPS = "fps";

inline constexpr const char* STATE_OK = "ok";
inline constexpr const char* STATE_SAMPLING = "sampling";
inline constexpr const char* STATE_UNKNOWN = "unknown";
inline constexpr const char* STATE_ERROR = "error";
inline constexpr const char* STATE_UNSUPPORTED = "unsupported";

inline constexpr const char* ALERT_WARN = "warn";
inline constexpr const char* ALERT_CRIT = "crit";
inline constexpr double ALERT_HYSTERESIS = 3.0;

inline constexpr int LABEL_MAX_CHARS = 6;
inline constexpr int LABEL_GAP_PX = 4;
inline constexpr const char* UNKNOWN_TEXT = "--";
inline constexpr const char* PERCENT_UNIT = "%";
inline constexpr const char* ELLIPSIS = "\xE2\x80\xA6";
inline constexpr int MAX_SEGMENT_WIDTH_PX = 120;
inline constexpr int MAX_SEGMENT_ID_CHARS = 32;
inline constexpr int MAX_VALUE_CHARS = 32;
inline constexpr int MAX_DETAIL_CHARS = 120;

// A contract violation with its message; callers validating foreign input
// catch both kinds.
class SegmentValueError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};
class SegmentTypeError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};
// An error that names its own kind: one a component's provider reported.
class KindedError : public std::runtime_error {
  public:
    KindedError(std::string kind, const std::string& message)
        : std::runtime_error(message), kind_(std::move(kind)) {}
    const std::string& kind() const { return kind_; }

  private:
    std::string kind_;
};

bool is_builtin_segment_id(std::string_view id);

// Refuses a text holding a line break, naming the field.
void require_single_line(const char* field, const std::string& text);
// Cut to 6 characters with a warning naming the owner.
std::string clean_label(const std::string& owner_id, const std::string& label);

struct SegmentSnapshot {
    // Cleans the record; throws SegmentValueError on a contract breach.
    SegmentSnapshot(std::string id, std::string label = {}, std::string text = {},
                    std::string max_text = {}, std::string state = STATE_OK,
                    json::Json detail = json::Json::object());
    std::string id;
    std::string label;
    std::string text;
    std::string max_text;
    std::string state;
    json::Json detail;
};

// Registration order is the user's priority: the tail folds first.
class SegmentRegistry {
  public:
    SegmentRegistry() = default;
    explicit SegmentRegistry(const std::vector<SegmentSnapshot>& segments);
    const SegmentSnapshot& add(SegmentSnapshot segment);
    const SegmentSnapshot* get(const std::string& segment_id) const;
    std::vector<SegmentSnapshot> snapshots() const { return segments_; }
    std::size_t size() const { return segments_.size(); }

  private:
    std::vector<SegmentSnapshot> segments_;
    std::map<std::string, std::size_t> index_;
};

// Label + 4 + sample, cached per segment id and font.
int measure_segment_width(const SegmentSnapshot& seg, const TextMetrics& metrics,
                          const std::optional<FontKey>& font_key = std::nullopt);
void clear_width_cache();

struct FieldBox {
    std::string text;
    int width = 0;
};
// The box is as wide as the sample and never grows; a wider text is cut
// with a warning.
FieldBox format_field_box(const std::string& text, const std::string& max_text,
                          const TextMetrics& metrics);

// "38%" → ("38", "%"); "--" stays whole, so no lonely unit is drawn.
std::pair<std::string, std::string> split_value_unit(const std::string& merged,
                                                     const std::string& unit);

// Nothing for an unsupported segment, which takes no place.
std::optional<std::string> render_compact(const SegmentSnapshot& seg);

using Thresholds = std::pair<double, double>;

std::optional<Thresholds> alert_thresholds(const std::string& segment_id);
// Manifest thresholds; nothing when the id is registered, absent or the
// pair is invalid (logged).
std::optional<Thresholds> seed_thresholds(const std::string& segment_id,
                                          const json::Json& thresholds);
bool drop_thresholds(const std::string& segment_id);
// Writes or removes an entry for a registration; built-in ids untouched.
void put_thresholds(const std::string& segment_id, const Thresholds& thresholds);
void erase_thresholds(const std::string& segment_id);

// Pure: the level for one reading given the level of the previous one.
std::string alert_severity(const std::string& segment_id, const json::Json& value,
                           const std::string& previous = {});
std::string highest_severity(const std::vector<std::string>& levels);

}  // namespace pet::island
