// The rules every reader of a chat memory entry shares: its layer, its
// times, how much it weighs now and whether a topic has gone quiet. Entries
// are open JSON objects, so keys these rules do not know survive.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QtCore/QDateTime>

#include "pet/base/json_dialect.h"

namespace pet::chat {

inline constexpr std::array<std::string_view, 4> LAYERS = {"user", "fact", "lesson", "topic"};
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> LAYER_LABELS = {{
    {"user", "用户偏好"},
    {"fact", "事实"},
    {"lesson", "教训"},
    {"topic", "话题"},
}};
inline constexpr std::string_view DEFAULT_LAYER = "fact";

inline constexpr double HALF_LIFE_DAYS = 14.0;
inline constexpr double TOPIC_ARCHIVE_DAYS = 14.0;

// The value as text, stripped and lowercased, when it names a layer;
// "fact" otherwise (missing and unknown layers alike).
std::string normalize_layer(const pet::json::Json& value);
std::string layer_of(const pet::json::Json& entry);

// Seconds since the epoch of an ISO 8601 date or date-time; one without an
// offset is local time. Nothing for text that does not parse.
std::optional<double> parse_iso_seconds(std::string_view text);

// The first of `fields` that parses, else 0 (the epoch).
double entry_time(const pet::json::Json& entry, std::initializer_list<std::string_view> fields);
// The time recall weighs: `updated_at`, else `created_at`.
double score_time(const pet::json::Json& entry);

// The store's form of a moment: local ISO 8601 with its offset, the
// microseconds only when non-zero.
std::string iso_text(const QDateTime& moment);
double epoch_seconds(const QDateTime& moment);

// 0.5 ^ (age in days / 14); a future time counts as age 0.
double decay(const pet::json::Json& entry, const QDateTime& now);
// 1.2 for a manual entry, times 1.3 for a lesson.
double importance(const pet::json::Json& entry);

// Only topics: marked archived, or last active at least 14 days ago.
bool is_archived(const pet::json::Json& entry, const QDateTime& now);
// Marks every stale topic not yet marked; true when any was.
bool archive_stale_topics(std::vector<pet::json::Json>& entries, const QDateTime& now);

// The identity recall remembers an entry by: its stripped id, else a
// digest of its text, so entries without an id never share a key.
std::string entry_key(const pet::json::Json& entry);

}  // namespace pet::chat
