// When the silent memory extraction runs: after every N-th qualifying turn
// of a memory file, at most once per 30 s per file, with the last N turns.
// Only gates and bookkeeping, cheap enough for the GUI thread: no file, no
// network.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pet/chat/memory_extract_texts.h"

namespace pet::chat {

inline constexpr long long USER_TEXT_MIN_EFFECTIVE_CHARS = 4;
inline constexpr double EXTRACT_INTERVAL_SECONDS = 30.0;
inline constexpr long long DEFAULT_EXTRACT_EVERY_TURNS = 5;

// The switches the caller reads from its configuration on every turn.
struct ExtractionGates {
    bool chat_active = true;  // the chat feature module runs in this process
    bool memory_enabled = true;
    bool auto_extract = true;
    long long every_turns = DEFAULT_EXTRACT_EVERY_TURNS;  // already within 1..20
};

// Letters and digits of any script, and the underscore; blanks,
// punctuation and emoji do not count.
long long effective_char_count(std::string_view text);

class ExtractionScheduler {
  public:
    // A long-running pet meets many memory files (characters, pets); the
    // least recently used beyond this are forgotten.
    static constexpr std::size_t MAX_TRACKED_FILES = 256;

    // `monotonic_seconds` defaults to the steady clock.
    explicit ExtractionScheduler(std::function<double()> monotonic_seconds = {});

    // The process's scheduler.
    static ExtractionScheduler& process_wide();

    // Counts a turn that passes the gates; the turns to extract from when
    // this one completes a batch outside the 30 s window (the buffer is then
    // emptied), else nothing.
    std::optional<std::vector<ExtractionTurn>> note_turn(const ExtractionGates& gates,
                                                         const std::string& memory_path,
                                                         const std::string& user_text,
                                                         const std::string& reply_text);

    std::size_t tracked_files() const;

  private:
    struct FileState {
        long long turns = 0;
        std::deque<ExtractionTurn> buffer;
        std::optional<double> last_start;
        std::list<std::string>::iterator recency;
    };

    FileState& state_of(const std::string& memory_path);

    std::function<double()> monotonic_seconds_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, FileState> files_;
    std::list<std::string> recency_;  // most recent first
};

}  // namespace pet::chat
