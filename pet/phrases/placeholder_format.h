// The format mini-language after a placeholder's colon
// ([[fill]align][sign][z][#][0][width][grouping][.precision][type]), with
// the rules of the common str.format dialect: strings pad and cut, whole
// numbers take the integer types, floats the float types.
//
// Width and precision above FORMAT_FIELD_MAX are refused rather than
// honoured: a phrase is user text, and "{x:999999999}" must not make the
// renderer allocate a gigabyte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pet::phrases {

inline constexpr int FORMAT_FIELD_MAX = 256;

// A format applied to a text (UTF-8). Nothing when the
// format is invalid or does not fit a text (a sign, '=', '#', a
// grouping, an integer or float type).
std::optional<std::string> format_text(std::string_view text, std::string_view spec);

// A format applied to a whole number given as its sign and decimal
// digits (any size). Nothing when invalid for a whole number, or when a
// non-decimal or float type meets a number beyond 64 bits.
std::optional<std::string> format_integer(bool negative, std::string_view digits,
                                          std::string_view spec);

// A format applied to a float. Nothing when invalid for a float.
std::optional<std::string> format_float_value(double value, std::string_view spec);

}  // namespace pet::phrases
