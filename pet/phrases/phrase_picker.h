// Picking the phrase of an event: from a built-in preset or from the
// user's own phrases (one global layer, or a global layer plus one layer
// per agent), rotating through an event's texts so that the same line
// does not come twice in a row, and rendering the chosen text.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QtCore/QString>

#include "pet/base/json_dialect.h"

namespace pet::phrases {

using pet::json::Json;

// The configured texts value of an event in a custom phrase map, or null:
// the agent's layer when it names the event (even with an empty list),
// else the global layer; a map without `global` and `agents` is the
// global layer itself (the older flat form).
Json phrase_for_agent(const Json& phrases, std::string_view agent_key, std::string_view key);

struct PickedPhrase {
    QString text;
    // True when no text was configured: `text` is then the caller's
    // fallback exactly as given, not rendered (a caller whose fallback is
    // itself a template renders it with its own values).
    bool is_fallback = false;
};

class PhrasePicker {
  public:
    // The next built-in text of the event in `mode`.
    PickedPhrase get(std::string_view mode, std::string_view key, const QString& fallback,
                     const std::set<std::string>& autohide = {},
                     const Json& values = Json::object());
    // The next text of the event in the global layer of custom phrases.
    PickedPhrase custom(const Json& custom_phrases, std::string_view key, const QString& fallback,
                        const std::set<std::string>& autohide = {},
                        const Json& values = Json::object());
    // The same routed by agent: the agent's layer first, then the global
    // layer. The route is apart from the values, so `agent_key` can still
    // be a template value.
    PickedPhrase custom_for_agent(const Json& phrases, std::string_view route_agent,
                                  std::string_view key, const QString& fallback,
                                  const std::set<std::string>& autohide = {},
                                  const Json& values = Json::object());

  private:
    PickedPhrase pick(const std::vector<QString>& variants, std::string_view key,
                      const QString& fallback, const std::set<std::string>& autohide,
                      const Json& values);

    // One rotation per event key, shared by every mode, layer and agent:
    // switching them does not restart a key's rotation.
    std::map<std::string, long long, std::less<>> last_index_;
};

}  // namespace pet::phrases
