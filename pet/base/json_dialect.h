// The JSON dialect of the state files in the data directory.
//
// Documents are nlohmann::ordered_json (member order is kept). On top of
// the library's value model the dialect adds what the files really hold:
//   - the number tokens NaN, Infinity and -Infinity (read and written back);
//   - integers of any size: one that fits neither int64 nor uint64 is kept
//     as a "big integer" value (its exact decimal digits), so it is read
//     without failing and written back unchanged. A cleaner that needs a
//     number treats one too large for a double as invalid;
//   - a later duplicate member wins (it keeps the first one's position);
//   - text must be valid UTF-8; a leading byte-order mark is a syntax error.
// Written form: two-space indent, each member and element on its own line,
// ": " after a member name, non-ASCII written as itself, floats always with
// a fraction (1.0), no trailing newline; empty containers as {} and [].
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pet::json {

using Json = nlohmann::ordered_json;

class SyntaxError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses one document. Throws SyntaxError on invalid UTF-8, a byte-order
// mark, or text that is not JSON (trailing garbage included).
Json parse(std::string_view text);

// Serialises in the written form described above, so that parse() gives
// the value back: a binary value that is not a big integer is written as
// null, and a string holding invalid UTF-8 has each bad byte written as
// U+FFFD. Throws SyntaxError, writing nothing, for a document that the
// reader would refuse or read as another: containers nested deeper than
// MAX_NESTING_DEPTH, or two member names of one object that become the
// same once repaired (the reader would keep only one of them).
std::string dump(const Json& value);

// Single-line form (", " and ": " separators), for the files whose format
// asks for one line. Throws as dump() does.
std::string dump_compact(const Json& value);

// The single-line form for showing a value as text, never to be read back:
// nothing is refused (repaired names may repeat, nesting is not bounded).
// Never throws short of memory.
std::string dump_compact_text(const Json& value);

// The same without blanks ("," and ":"), the form whose bytes a size
// budget counts. Never throws short of memory.
std::string dump_minified_text(const Json& value);

// The written form of a float: shortest round-trip digits, scientific
// below 1e-4 and from 1e16 on, positional otherwise, always with a
// fraction or an exponent so that it reads back as a float; NaN, Infinity
// and -Infinity for the others.
std::string format_float(double value);

// --- big integers -------------------------------------------------------
// Stored as a binary value with this subtype whose bytes are the decimal
// digits (with a leading '-' for negatives).
inline constexpr std::uint64_t BIG_INTEGER_SUBTYPE = 0xB1;

// The integer that `digits` (an optional '-', then decimal digits) spell,
// held as the reader holds it: int64, else uint64, else a big integer.
// Leading zeros and the sign of zero are dropped ("007" is 7, "-0" is 0),
// so every value made here is written in a form the reader accepts and
// reads back equal. Throws std::invalid_argument for other text.
Json make_big_integer(std::string_view digits);
bool is_big_integer(const Json& value);
// The decimal digits of a big integer without leading zeros or a minus
// before zero, the form the writer writes ("" for any other value).
std::string big_integer_text(const Json& value);

// True for every JSON number: integer, unsigned, float or big integer.
bool is_any_number(const Json& value);

// The member's value, or nullptr when `object` is not an object or lacks it.
const Json* member(const Json& object, std::string_view name);

// --- helpers --------------------------------------------------------------
// Containers nested deeper than this are a SyntaxError, not a stack overflow.
inline constexpr int MAX_NESTING_DEPTH = 512;

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above
// U+10FFFF, no truncated sequences.
bool is_valid_utf8(std::string_view text);

}  // namespace pet::json
