#include "pet/agent_link/turn_completion.h"

#include <charconv>

#include "pet/agent_link/compact_json.h"
#include "pet/agent_link/kyv_state.h"

namespace pet::agent_link {
namespace {

using json::Json;

bool is_turn_start(const std::string& event) {
    return event == "turn/start" || event == "user/message";
}

std::optional<long long> whole_number(const std::string& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A start of turn `incoming` arriving after turn `known` began.
bool older_turn(const std::string& incoming, const std::string& known) {
    if (known.empty()) {
        return false;
    }
    const auto in = whole_number(incoming);
    const auto at = whole_number(known);
    return in && at && *in < *at;
}

bool boot_identity(const std::string& writer) {
    return writer.starts_with("inst:");
}

}  // namespace

template <typename Key, typename Value>
Value* TurnCompletionTracker::Recency<Key, Value>::find(const Key& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) {
        return nullptr;
    }
    order_.splice(order_.end(), order_, found->second);
    return &found->second->second;
}

template <typename Key, typename Value>
const Value* TurnCompletionTracker::Recency<Key, Value>::peek(const Key& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &found->second->second;
}

template <typename Key, typename Value>
void TurnCompletionTracker::Recency<Key, Value>::put(const Key& key, Value value,
                                                     std::size_t bound) {
    if (const auto found = index_.find(key); found != index_.end()) {
        order_.erase(found->second);
        index_.erase(found);
    }
    order_.emplace_back(key, std::move(value));
    index_[key] = std::prev(order_.end());
    while (order_.size() > bound) {
        index_.erase(order_.front().first);
        order_.pop_front();
    }
}

template <typename Key, typename Value>
void TurnCompletionTracker::Recency<Key, Value>::touch(const Key& key) {
    find(key);
}

template <typename Key, typename Value>
void TurnCompletionTracker::Recency<Key, Value>::clear() {
    index_.clear();
    order_.clear();
}

void TurnCompletionTracker::reset() {
    tokens_.clear();
    turn_tokens_.clear();
}

long long TurnCompletionTracker::bind(const std::string& session, const std::string& turn) {
    const long long token = new_token();
    turn_tokens_.put({session, turn}, token, TURN_BINDING_MEMORY);
    return token;
}

bool TurnCompletionTracker::is_duplicate_start(const Json& record, const std::string& owner) const {
    if (!record.is_object()) {
        return false;
    }
    const std::string event = member_text(record, "event");
    if (!is_turn_start(event)) {
        return false;
    }
    const std::string session = record_session_id(record);
    const std::string turn = member_text(record, "sourceTurn");
    if (!session.empty() && !turn.empty() && turn_tokens_.peek({session, turn})) {
        return true;
    }
    const Entry* entry = tokens_.peek(session);
    if (!entry) {
        return false;
    }
    if (!turn.empty() && !entry->turn.empty()) {
        return false;  // an unbound turn number is another turn
    }
    const std::string step = member_text(record, "step");
    if (step != entry->step && !(event == "user/message" && step.empty())) {
        return false;
    }
    // A file-based key changes when its own file rotates: never guess there.
    return boot_identity(owner) && boot_identity(entry->writer) && owner != entry->writer;
}

void TurnCompletionTracker::start_bookkeeping(const Json& record, const std::string& owner) {
    const std::string event = member_text(record, "event");
    const std::string session = record_session_id(record);
    const std::string turn = member_text(record, "sourceTurn");
    const std::string step = member_text(record, "step");
    if (!session.empty() && !turn.empty()) {
        if (turn_tokens_.find({session, turn})) {
            tokens_.touch(session);
            return;
        }
        const long long token = bind(session, turn);
        const Entry* entry = tokens_.peek(session);
        if (entry && older_turn(turn, entry->turn)) {
            return;  // a late start never takes a newer turn's place
        }
        tokens_.put(session, Entry{token, step, owner, turn}, TURN_TOKEN_MEMORY);
        return;
    }
    if (event == "user/message") {
        if (!is_human_user_message(record)) {
            return;
        }
        const Entry* entry = tokens_.peek(session);
        if (!entry) {
            tokens_.put(session, Entry{new_token(), {}, owner, {}}, TURN_TOKEN_MEMORY);
        } else if (!entry->turn.empty()) {
            tokens_.touch(session);  // a message inside a numbered turn is no new turn
        } else {
            Entry next{new_token(), entry->step, entry->writer, entry->turn};
            tokens_.put(session, std::move(next), TURN_TOKEN_MEMORY);
        }
        return;
    }
    if (is_duplicate_start(record, owner)) {
        return;
    }
    tokens_.put(session, Entry{new_token(), step, owner, {}}, TURN_TOKEN_MEMORY);
}

std::optional<TurnIdentity> TurnCompletionTracker::observe(const Json& record,
                                                           const ReadCursor* cursor,
                                                           const std::string& owner) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    if (is_turn_start(member_text(record, "event"))) {
        start_bookkeeping(record, owner);
        return std::nullopt;
    }
    if (map_event_to_state(record) != KyvState::Success) {
        return std::nullopt;
    }
    const std::string session = record_session_id(record);
    const std::string turn = member_text(record, "sourceTurn");
    const std::string step = member_text(record, "step");
    if (!session.empty() && !turn.empty()) {
        // A start skipped as history or never seen binds the turn here.
        const long long* bound = turn_tokens_.find({session, turn});
        const long long token = bound ? *bound : bind(session, turn);
        return TurnEnd{session, step, token};
    }
    if (!session.empty() || !step.empty()) {
        const Entry* entry = tokens_.peek(session);
        return TurnEnd{session, step, entry ? entry->token : 0};
    }
    if (cursor) {
        return TurnEndCursor{cursor->path, cursor->identity.device, cursor->identity.inode,
                             cursor->offset};
    }
    return std::nullopt;
}

}  // namespace pet::agent_link
