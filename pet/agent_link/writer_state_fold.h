// Folding the link states of an agent's writers (several host instances
// write into one bridge folder) into the one state the pet shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pet::agent_link {

struct WriterStateEntry {
    std::string_view state;
    // The caller's write counter, never a clock: it orders ties.
    std::uint64_t seq = 0;
};

// Busy words 3, attention and error 2, idle and sleeping 1, any other 0.
int writer_state_priority(std::string_view state);

// The state of the highest (priority, sequence number); empty words are
// skipped; on equal keys the earlier entry wins; empty when none is left.
std::string fold_writer_states(std::span<const WriterStateEntry> entries);

}  // namespace pet::agent_link
