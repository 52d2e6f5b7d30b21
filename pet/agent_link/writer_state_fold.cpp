#include "pet/agent_link/writer_state_fold.h"

namespace pet::agent_link {

int writer_state_priority(std::string_view state) {
    if (state == "thinking" || state == "working") {
        return 3;
    }
    if (state == "attention" || state == "error") {
        return 2;
    }
    if (state == "idle" || state == "sleeping") {
        return 1;
    }
    return 0;
}

std::string fold_writer_states(std::span<const WriterStateEntry> entries) {
    const WriterStateEntry* best = nullptr;
    int best_priority = -1;
    for (const WriterStateEntry& entry : entries) {
        if (entry.state.empty()) {
            continue;
        }
        const int priority = writer_state_priority(entry.state);
        if (!best || priority > best_priority ||
            (priority == best_priority && entry.seq > best->seq)) {
            best = &entry;
            best_priority = priority;
        }
    }
    return best ? std::string(best->state) : std::string();
}

}  // namespace pet::agent_link
