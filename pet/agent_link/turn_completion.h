// Which host turn a successful turn end belongs to, so that a turn reported
// by two host processes (two bridge files, one conversation) is completed
// once. The tables span every writer: one session id is one conversation,
// whoever writes it. Live records only; the tailer skips history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "pet/agent_link/line_tailer.h"
#include "pet/base/json_dialect.h"

namespace pet::agent_link {

// A turn end told by its session, step and the token its start took.
struct TurnEnd {
    std::string session;
    std::string step;
    long long token = 0;
    bool operator==(const TurnEnd&) const = default;
};

// A turn end that names nothing: the one line that said it.
struct TurnEndCursor {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t offset = 0;
    bool operator==(const TurnEndCursor&) const = default;
};

// Compared for equality only; the two kinds never compare equal.
using TurnIdentity = std::variant<TurnEnd, TurnEndCursor>;

class TurnCompletionTracker {
  public:
    static constexpr std::size_t TURN_TOKEN_MEMORY = 512;
    static constexpr std::size_t TURN_BINDING_MEMORY = 512;

    // Empties the tables; tokens keep growing, so a turn after a restart
    // never reuses a token a listener may still remember.
    void reset();
    // A turn start that copies one already followed (another writer's
    // mirror of it, or a late redelivery).
    bool is_duplicate_start(const json::Json& record, const std::string& owner = {}) const;
    // The identity of a successful turn end; nothing for other records.
    std::optional<TurnIdentity> observe(const json::Json& record,
                                        const ReadCursor* cursor = nullptr,
                                        const std::string& owner = {});

  private:
    struct Entry {
        long long token = 0;
        std::string step;
        std::string writer;
        std::string turn;
    };
    // Least recently used first.
    template <typename Key, typename Value>
    class Recency {
      public:
        Value* find(const Key& key);
        const Value* peek(const Key& key) const;
        void put(const Key& key, Value value, std::size_t bound);
        void touch(const Key& key);
        void clear();

      private:
        std::list<std::pair<Key, Value>> order_;
        std::map<Key, typename std::list<std::pair<Key, Value>>::iterator> index_;
    };

    long long new_token() { return ++generation_; }
    void start_bookkeeping(const json::Json& record, const std::string& owner);
    long long bind(const std::string& session, const std::string& turn);

    long long generation_ = 0;
    Recency<std::string, Entry> tokens_;
    Recency<std::pair<std::string, std::string>, long long> turn_tokens_;
};

}  // namespace pet::agent_link
