// Per agent session, the model retries in a row caused by the model service
// being unreachable or refusing for load, and the end of such a streak when
// the session moves on or fails for another reason. The classification
// follows the host plug-in's own model-access detection, so that this
// fallback count agrees with its reports.
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "pet/agent_link/agent_event_normalizer.h"

namespace pet::agent_link {

struct RetryStreak {
    int count = 0;
    std::string provider;
    std::string model;
};

class ModelAccessTracker {
  public:
    // Sessions that never end a streak would otherwise be kept for good.
    static constexpr std::size_t MAX_STREAKS = 256;

    // For a model-access retry, the report {sessionId,
    // consecutiveRetryCount, provider, model}; nothing otherwise.
    std::optional<json::Json> consume(const agent_event_normalizer::SemanticEvent& event);
    static bool is_model_access(const agent_event_normalizer::SemanticEvent& event);
    void clear();

    std::size_t size() const { return streaks_.size(); }

  private:
    using Key = std::pair<std::string, std::string>;  // source, session
    using Entry = std::pair<Key, RetryStreak>;

    RetryStreak& touch(const Key& key);
    void erase(const Key& key);

    std::list<Entry> order_;  // most recently used first
    std::map<Key, std::list<Entry>::iterator> streaks_;
};

}  // namespace pet::agent_link
