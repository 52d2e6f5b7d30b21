// A JSON value read as a whole number, the way coordination files (active
// set entries, runtime markers) are read: lenient about form, never about
// range.
#pragma once

#include <cstdint>
#include <optional>

#include "pet/base/json_dialect.h"

namespace pet::json {

// An integer as it is; another number truncated toward zero; text that
// spells a whole decimal number, with an optional sign and blanks around
// it. Nothing for booleans, null, containers, non-finite numbers, other
// text, and anything beyond the range of int64. Never throws.
std::optional<std::int64_t> whole_number_from_value(const Json& value);

}  // namespace pet::json
