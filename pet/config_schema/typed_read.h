// The one reader of a configuration value through its typed handle: the
// key's row in the table gives the default and the rule, so a missing or
// unusable value reads as the cleaning pass would make it. A key the pass
// leaves as stored is read by its type's own rule: a flag by the switch
// rule, a number by the number rule without bounds, text as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/base/setting_reader.h"
#include "pet/config_schema/typed_keys.h"

namespace pet::config {

using pet::json::Json;

// `stored` is the key's value, or nullptr when the key is absent.
bool setting_value(FlagKey key, const Json* stored);
double setting_value(NumberKey key, const Json* stored);
std::int64_t setting_value(IntegerKey key, const Json* stored);
std::string setting_value(TextKey key, const Json* stored);

// The row's default: what a getter gives back for an absent key.
template <class T>
const Json& setting_default(TypedKey<T> key);
const Json& setting_default(std::string_view name);

template <class T>
const Json& setting_default(TypedKey<T> key) {
    return setting_default(key.name);
}

// From a settings map (a configuration or profile document); anything that
// is not an object reads as an empty map.
template <class T>
T read_setting(const Json& settings, TypedKey<T> key) {
    const Json* stored = nullptr;
    if (settings.is_object()) {
        const auto found = settings.find(std::string(key.name));
        stored = found == settings.end() ? nullptr : &*found;
    }
    return setting_value(key, stored);
}

// Through a reader; an empty reader reads as an empty configuration.
template <class T>
T read_setting(const SettingReader& get, TypedKey<T> key) {
    if (!get) {
        return setting_value(key, nullptr);
    }
    const Json value = get(key.name, setting_default(key));
    return setting_value(key, &value);
}

}  // namespace pet::config
