// How the agent link's alert cores word a text: the manager's dialogue
// (phrase key, fallback, routing agent, explicit template values). An empty
// routing agent reads the global phrase layer only.
#pragma once

#include <QString>

#include <functional>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet::agent_link {

using LinkSay = std::function<QString(std::string_view key, const QString& fallback,
                                      const QString& route_agent, const json::Json& values)>;

}  // namespace pet::agent_link
