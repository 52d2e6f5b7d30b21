// Reading the extraction model's answer: a JSON list of memory operations,
// tolerating prose or a code fence around it. Only the shapes the memory
// store accepts come out; the model can never create a user-layer entry.
#pragma once

#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet::chat {

inline constexpr long long EXTRACT_OUTPUT_MAX_CHARS = 4000;
inline constexpr std::size_t EXTRACT_MAX_OPS = 8;
inline constexpr long long EXTRACT_OP_TEXT_MAX_CHARS = 200;

// Which JSON array the output holds, if any: the whole text, else the span
// from the first "[" to the last "]". Nothing (null) when neither parses
// into an array.
pet::json::Json extracted_array(std::string_view output);

// Operations {"op", "text"[, "layer"][, "keywords"]} from the first eight
// array elements; never fails.
pet::json::Json parse_ops(std::string_view output);

}  // namespace pet::chat
