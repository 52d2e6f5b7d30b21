// The limits of one event's phrases, for presets, imports and stored
// phrases alike (the configuration's cleaner applies them too).
#pragma once

#include <cstddef>

namespace pet::phrases {

inline constexpr std::size_t PHRASES_PER_EVENT = 8;
inline constexpr int PHRASE_MAX_CHARS = 240;

// What one persona import takes: a real document is a few dozen kilobytes
// with one layer per agent, so anything far past that is refused or cut
// before it costs seconds of parsing and capping on the GUI thread.
inline constexpr std::size_t PERSONA_DOCUMENT_MAX_BYTES = 2u * 1024 * 1024;
inline constexpr std::size_t PERSONA_AGENT_LAYERS_MAX = 64;

}  // namespace pet::phrases
