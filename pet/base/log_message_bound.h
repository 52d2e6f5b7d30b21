// The longest message the logging facade hands its sink. A longer one (a
// list of ten thousand entries read from a damaged file) keeps its
// beginning, cut at a character boundary, and says how long it was: one
// record must never swamp the log or the time spent writing it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pet::log {

inline constexpr std::size_t MAX_MESSAGE_BYTES = 4096;

// `message` as a sink receives it.
std::string bounded_message(std::string_view message);

}  // namespace pet::log
