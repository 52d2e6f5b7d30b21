// The pure rules of the features page: which module a missing one holds
// back, and what its save puts into `feature_activation`. Plain values, so
// they are tested without a window.
#pragma once

#include <QtCore/QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::settings {

// Module id → the hint under its card: the modules of `pending` that cannot
// run because that module is off, as 「名称」、「名称」需要它才能用. Modules
// that hold nothing back have no entry.
std::map<std::string, QString> feature_dependency_hints(const std::vector<std::string>& pending);

// Whether two id lists hold the same ids, order and repeats ignored.
bool same_feature_ids(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The value a save of the page stores, or nothing when it must not touch
// the key: when the user left the page as it opened (`shown_at_open`), or
// when the page's choice is what the stored value already gives. Ids the
// catalogue does not know, from another version of the program, stay at
// the end of the list; a damaged stored list keeps none.
std::optional<pet::json::Json> feature_activation_to_write(
    const std::vector<std::string>& pending, const std::vector<std::string>& shown_at_open,
    const pet::json::Json& stored);

}  // namespace pet::settings
