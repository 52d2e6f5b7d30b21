// Typed reads through a configuration view: the same reader as every other
// typed read (typed_read.h), so the key's row gives the default and the rule.
#pragma once

#include "pet/config/config_view.h"
#include "pet/config_schema/typed_read.h"

namespace pet::config {

template <class T>
T read_setting(const ConfigView& view, TypedKey<T> key) {
    const Json value = view.get(key.name, setting_default(key));
    return setting_value(key, &value);
}

}  // namespace pet::config
