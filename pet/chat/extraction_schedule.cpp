#include "pet/chat/extraction_schedule.h"

#include <chrono>
#include <utility>

#include <QtCore/QString>

#include "pet/base/monotonic_clock.h"
#include "pet/base/text_chars.h"

namespace pet::chat {

long long effective_char_count(std::string_view text) {
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    long long count = 0;
    for (const char32_t code : string.toUcs4()) {
        if (code == U'_' || QChar::isLetterOrNumber(code)) {
            ++count;
        }
    }
    return count;
}

ExtractionScheduler::ExtractionScheduler(std::function<double()> monotonic_seconds)
    : monotonic_seconds_(std::move(monotonic_seconds)) {
    if (!monotonic_seconds_) {
        monotonic_seconds_ = pet::monotonic_seconds;
    }
}

ExtractionScheduler& ExtractionScheduler::process_wide() {
    // Never destroyed: a late turn during static destruction finds it alive.
    static auto* scheduler = new ExtractionScheduler();
    return *scheduler;
}

ExtractionScheduler::FileState& ExtractionScheduler::state_of(const std::string& memory_path) {
    auto found = files_.find(memory_path);
    if (found != files_.end()) {
        recency_.splice(recency_.begin(), recency_, found->second.recency);
        return found->second;
    }
    while (files_.size() >= MAX_TRACKED_FILES && !recency_.empty()) {
        files_.erase(recency_.back());
        recency_.pop_back();
    }
    recency_.push_front(memory_path);
    FileState& state = files_[memory_path];
    state.recency = recency_.begin();
    return state;
}

std::optional<std::vector<ExtractionTurn>> ExtractionScheduler::note_turn(
    const ExtractionGates& gates, const std::string& memory_path, const std::string& user_text,
    const std::string& reply_text) {
    if (!gates.chat_active || !gates.memory_enabled || !gates.auto_extract) {
        return std::nullopt;
    }
    const std::string user = text::trimmed(user_text);
    if (effective_char_count(user) < USER_TEXT_MIN_EFFECTIVE_CHARS) {
        return std::nullopt;
    }
    if (text::trimmed(reply_text).empty()) {
        return std::nullopt;
    }
    const long long every = std::max(gates.every_turns, 1LL);
    const double now = monotonic_seconds_();

    std::lock_guard lock(mutex_);
    FileState& state = state_of(memory_path);
    state.turns += 1;
    state.buffer.emplace_back(user_text, reply_text);
    while (static_cast<long long>(state.buffer.size()) > every) {
        state.buffer.pop_front();
    }
    if (state.turns % every != 0) {
        return std::nullopt;
    }
    if (state.last_start && now - *state.last_start < EXTRACT_INTERVAL_SECONDS) {
        return std::nullopt;
    }
    state.last_start = now;
    std::vector<ExtractionTurn> taken(state.buffer.begin(), state.buffer.end());
    state.buffer.clear();
    return taken;
}

std::size_t ExtractionScheduler::tracked_files() const {
    std::lock_guard lock(mutex_);
    return files_.size();
}

}  // namespace pet::chat
