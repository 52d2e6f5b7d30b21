#include "pet/config_schema/typed_read.h"

#include <cassert>
#include <limits>
#include <optional>

#include "pet/base/config_value_rules.h"
#include "pet/config_schema/config_cleaning.h"
#include "pet/config_schema/config_keys.h"

namespace pet::config {

namespace {

const ConfigKey& row_of(std::string_view name) {
    const ConfigKey* row = find_config_key(name);
    assert(row != nullptr && "a typed handle names a row of the key table");
    if (row == nullptr) {
        static const ConfigKey no_row;
        return no_row;
    }
    return *row;
}

// The stored value by the row's rule; for a key the pass leaves alone, the
// value itself (the default when absent).
Json ruled(const ConfigKey& row, const Json* stored) {
    if (std::optional<Json> cleaned = clean_key_value(row, stored)) {
        return std::move(*cleaned);
    }
    return stored != nullptr ? *stored : row.default_value;
}

}  // namespace

const Json& setting_default(std::string_view name) {
    return row_of(name).default_value;
}

bool setting_value(FlagKey key, const Json* stored) {
    const ConfigKey& row = row_of(key.name);
    return bool_or_default(ruled(row, stored), is_truthy(row.default_value));
}

double setting_value(NumberKey key, const Json* stored) {
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    const ConfigKey& row = row_of(key.name);
    const double fallback = number_from_value(row.default_value).value_or(0.0);
    return float_or_default(ruled(row, stored), fallback, -unbounded, unbounded);
}

std::int64_t setting_value(IntegerKey key, const Json* stored) {
    const ConfigKey& row = row_of(key.name);
    const std::int64_t fallback =
        row.default_value.is_number_integer() ? row.default_value.get<std::int64_t>() : 0;
    // The widest whole numbers a double holds exactly.
    constexpr double whole = 9007199254740992.0;
    return int_or_default(ruled(row, stored), fallback, -whole, whole);
}

std::string setting_value(TextKey key, const Json* stored) {
    return value_as_text(ruled(row_of(key.name), stored));
}

}  // namespace pet::config
