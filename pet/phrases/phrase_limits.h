// The limits of one event's phrases, for presets, imports and stored
// phrases alike (the configuration's cleaner applies them too).
#pragma once

#include <cstddef>

namespace pet::phrases {

inline constexpr std::size_t PHRASES_PER_EVENT = 8;
inline constexpr int PHRASE_MAX_CHARS = 240;

}  // namespace pet::phrases
