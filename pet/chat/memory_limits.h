// The bounds of one character's chat memory: how many entries, how many
// characters in all, and which entries give way when a new one comes.
#pragma once

#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::chat {

inline constexpr int MAX_ENTRIES = 100;
inline constexpr int MAX_TOTAL_CHARS = 4000;
inline constexpr int MAX_ENTRY_CHARS = 500;

// While there are more than `max_entries` entries or their texts sum to
// more than `max_total_chars` code points, removes the unprotected entry
// with the fewest hits (ties: the oldest created, then the first in the
// list). Stops when only protected entries are left. `protect` runs
// parallel to `entries` and shrinks with it.
void enforce_limits(std::vector<pet::json::Json>& entries, std::vector<bool>& protect,
                    int max_entries, int max_total_chars);

}  // namespace pet::chat
