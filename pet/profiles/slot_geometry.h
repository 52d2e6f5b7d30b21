// Cleaning of a geometry write (position, screen, facing, scale). Values
// are checked, never clamped: ranges belong to the configuration's own
// cleaning when the values are read.
#pragma once

#include <vector>

#include "pet/base/json_dialect.h"

namespace pet {

struct CleanedGeometry {
    json::Json valid = json::Json::object();  // in GEOMETRY_KEYS order
    std::vector<json::Json> dropped;          // names of invalid keys
};

// Only GEOMETRY_KEYS are looked at; others are ignored without a report.
// null stays null (no remembered position). rx, ry: finite numbers, stored
// as floating point. screen_name: non-blank text, stored trimmed. facing:
// exactly "left" or "right". scale: a finite number above 0. An input that
// is not a map is reported dropped as a whole. Never throws.
CleanedGeometry clean_geometry(const json::Json& geometry);

}  // namespace pet
