// How a part reads settings without knowing where they are kept: the value
// of a key, or `fallback` when the key is not set. The configuration store,
// a pet's own view and a test's map all hand one of these out.
#pragma once

#include <functional>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet {

using SettingReader = std::function<json::Json(std::string_view key, const json::Json& fallback)>;

}  // namespace pet
