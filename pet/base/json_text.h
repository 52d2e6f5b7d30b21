// Two ways of turning a JSON value into text for this library: the plain
// text of a value (for fields used "as text") and the printed form that
// error messages and log lines show (text in single quotes).
#pragma once

#include <string>

#include "pet/base/json_dialect.h"

namespace pet {

// A value used "as text": text as is; numbers in their shortest round-trip
// form (double_text; a big integer as its digits); true/false; null as the
// empty text; lists and objects in the dialect's single-line form. Never
// throws short of memory.
std::string json_as_text(const json::Json& value);

// Printed form: 'text', 12, 12.0, True, False, None, inf, [1, 2],
// {'k': 'v'}.
std::string printed(const json::Json& value);

// The printed form of a plain text ('text').
std::string printed_text(const std::string& text);

// Shortest round-trip text of a double, always with a fraction or exponent
// ("12.0", "0.1", "1e+16"); "inf", "-inf" and "nan" for the others.
std::string double_text(double value);

}  // namespace pet
