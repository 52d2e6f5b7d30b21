#include "pet/chat/memory_augment.h"

#include <algorithm>
#include <mutex>

#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"
#include "pet/chat/memory_recall.h"

namespace pet::chat {

namespace {

struct SeenPair {
    std::string session_key;
    std::string history_key;
    std::set<std::string> keys;
};

// Oldest store first; the mutex is held only for a lookup, a store with
// eviction or a removal.
struct SeenTable {
    std::mutex mutex;
    std::vector<SeenPair> pairs;

    std::set<std::string> lookup(const std::string& session, const std::string& history) {
        std::lock_guard guard(mutex);
        for (const SeenPair& pair : pairs) {
            if (pair.session_key == session && pair.history_key == history) {
                return pair.keys;
            }
        }
        return {};
    }

    void store(const std::string& session, const std::string& history, std::set<std::string> keys) {
        std::lock_guard guard(mutex);
        std::erase_if(pairs, [&](const SeenPair& pair) {
            return pair.session_key == session && pair.history_key == history;
        });
        pairs.push_back({session, history, std::move(keys)});
        if (pairs.size() > SEEN_TABLE_SIZE) {
            pairs.erase(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(
                                                           pairs.size() - SEEN_TABLE_SIZE));
        }
    }

    void forget_session(const std::string& session) {
        std::lock_guard guard(mutex);
        std::erase_if(pairs, [&](const SeenPair& pair) { return pair.session_key == session; });
    }
};

SeenTable& seen_table() {
    static SeenTable* table = new SeenTable();  // outlives late callers at exit
    return *table;
}

}  // namespace

std::string history_key(const std::vector<ChatMessage>& history) {
    if (history.empty()) {
        return {};
    }
    const ChatMessage& first = history.front();
    return !first.message_id.empty() ? first.message_id : first.created_at;
}

std::set<std::string> seen_keys(const std::string& session_key, const std::string& history_key) {
    return seen_table().lookup(session_key, history_key);
}

std::string augment_for_turn(const std::vector<pet::json::Json>& entries,
                             const std::string& session_key,
                             const std::vector<ChatMessage>& history, const std::string& user_text,
                             const QDateTime& now, const HitCallback& on_hits) {
    const std::string query = text::trimmed(user_text);
    if (query.empty()) {
        return {};
    }
    if (history.empty()) {
        seen_table().forget_session(session_key);
        return {};
    }
    const std::string key = history_key(history);
    const RecallResult result = recall(entries, query, seen_table().lookup(session_key, key), now);
    if (!result.seen.empty()) {
        seen_table().store(session_key, key, result.seen);
    }
    if (on_hits) {
        std::vector<std::string> ids;
        for (const pet::json::Json& entry : result.entries) {
            const pet::json::Json* id = pet::json::member(entry, "id");
            ids.push_back(id ? json_as_text(*id) : std::string());
        }
        try {
            on_hits(ids);
        } catch (...) {
            // Recording hits is bookkeeping; the reply goes on without it.
        }
    }
    return result.text;
}

}  // namespace pet::chat
