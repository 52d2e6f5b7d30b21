// What the island needs of the program's configuration. The island holds
// the main configuration; the application implements this over it, since
// the configuration's vocabulary itself builds on the island.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet::island {

class IslandConfig {
  public:
    virtual ~IslandConfig() = default;
    virtual json::Json get(std::string_view key, const json::Json& default_value) const = 0;
    // Memory only; the group is cleaned again at once.
    virtual void set(std::string_view key, json::Json value) = 0;
    // False when the file could not be written.
    virtual bool save() = 0;
    // The shown character's alias, else its id.
    virtual std::string character_display_name() const = 0;
    // The file a failed save names in its warning.
    virtual std::string file_name() const = 0;
    // A saved corner coordinate by the configuration's own rule; nothing
    // when it counts as not positioned.
    virtual std::optional<double> coordinate(const json::Json& value) const = 0;
};

}  // namespace pet::island
