// The tolerant value rules of the configuration. Each takes any JSON value
// (a hand-edited or damaged file can hold anything) and gives a valid
// value, falling back to the caller's default; none of them throws.
//
// Other parts (file feeding, settings pages, sprite sounds, the topology
// gate, slot seeding) reuse these rules for their own inputs, so they are
// public and free of any configuration store.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::config {

using pet::json::Json;

// --- published constants --------------------------------------------------
inline constexpr std::array<int, 4> QUIET_MINUTE_CHOICES = {15, 30, 60, 120};
inline constexpr int DEFAULT_QUIET_MINUTES = 30;
inline constexpr bool DEFAULT_QUIET_ALSO_ON_FULLSCREEN = true;
// Length of quiet mode's deferred-reminder queue.
inline constexpr int QUIET_QUEUE_LIMIT = 20;
inline constexpr int ROLEPLAY_SCENE_MAX_CHARS = 500;
inline constexpr int ROLEPLAY_CAST_MAX_CHARS = 600;
inline constexpr double DEFAULT_SELF_TALK_MIN_INTERVAL = 20.0;
inline constexpr double DEFAULT_SELF_TALK_MAX_INTERVAL = 60.0;
inline constexpr double DEFAULT_SELF_TALK_DURATION_SECONDS = 3.2;
inline constexpr int DEFAULT_SELF_TALK_IMAGE_CHANCE = 30;
inline constexpr std::string_view DEFAULT_SELF_TALK_BUBBLE_STYLE = "classic_top";
inline constexpr std::array<std::string_view, 5> DEFAULT_SELF_TALK_TEXTS = {
    "好女孩……", "好模型……", "vaz……", "今天也要认真工作呀。", "再陪你一会儿。"};

// --- conversions -------------------------------------------------------------

// A value read as a double: a JSON number (a big integer too, unless it is
// beyond the range of a double), true (1) or false (0), or text holding a
// decimal number with optional blanks around it (inf, infinity and nan in
// any case are numbers too). Anything else gives nothing. NaN is returned
// as NaN; the rules below treat it as invalid.
std::optional<double> number_from_value(const Json& value);

// A value "as text": the configuration's name for pet::json_as_text
// (json_text.h).
std::string value_as_text(const Json& value);

// Truth of a value as the configuration has always judged it: false, null,
// 0, 0.0, the empty text and an empty list or object are false; anything
// else (the text "false" and NaN included) is true.
bool is_truthy(const Json& value);

// --- value rules -------------------------------------------------------------

// The number rule: the value as a double clamped to minimum..maximum (an
// infinity lands on a bound); not a number, or NaN, gives the default,
// unclamped.
double float_or_default(const Json& value, double default_value, double minimum, double maximum);

// The integer rule: the number rule, then truncated toward zero.
std::int64_t int_or_default(const Json& value, std::int64_t default_value, double minimum,
                            double maximum);

// The switch rule: a JSON boolean as it is; the texts 1/on/yes/true and
// 0/no/off/false (trimmed, any case); anything else, numbers included,
// gives the default.
bool bool_or_default(const Json& value, bool default_value);

// The truthy rule: an absent value (nullptr) gives the default, anything
// else its truth.
bool truthy_or_default(const Json* value, bool default_value);

// How a choice is compared with its words.
enum class ChoiceForm { Exact, Trimmed, Lowered, TrimmedLowered };

// The choice rule: the value as text (absent or false-like counts as the
// default's text), put in `form`, must be one of `words`; else the default.
std::string choice_or_default(const Json* value, std::string_view default_value,
                              const std::vector<std::string_view>& words, ChoiceForm form);

// What the text rule gives for values that are not text.
enum class NonText {
    AsText,  // converted as text; only false-like values give ""
    Empty,   // every value that is not text gives ""
};

// The text rule: the value as text, trimmed, cut to `max_chars`
// characters.
std::string text_up_to(const Json& value, int max_chars, NonText non_text);

// Quiet-mode minutes: one of QUIET_MINUTE_CHOICES, the nearest to the value
// with a tie going to the smaller; not a number, NaN, zero or negative gives
// DEFAULT_QUIET_MINUTES.
int normalize_quiet_minutes(const Json& value);

}  // namespace pet::config
