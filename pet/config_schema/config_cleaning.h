// Cleaning of configuration values by the rules of the key table. The
// cleaning pass accepts any JSON value in any key without failing: a
// hand-edited or damaged file never stops the program from starting.
#pragma once

#include <cstdint>
#include <optional>

#include "pet/base/json_dialect.h"
#include "pet/config_schema/config_keys.h"

namespace pet::config {

using pet::json::Json;

// The version of a configuration or profile document from its `version`
// member: converted to an integer (a fraction truncated); missing, null,
// zero or a value that does not convert counts as 1.
std::int64_t config_file_version(const Json& document);

// A click sound pack is valid when it is an object whose `kind`, trimmed
// and lower-cased, is "file", "folder" or "builtin".
bool is_valid_click_sound_pack(const Json& value);

// The per-pet migrations, applied to `data` against the stored document
// `raw`: a document older than version 2 gets the default `scale`; one
// without a valid `click_sound_pack` gets a file pack built from a
// non-blank `click_sound_path`, else the default pack.
void apply_per_pet_migrations(Json& data, const Json& raw);

struct SettingsCleaning {
    // The format version of the file the values were loaded from. Only
    // values from files older than the current format get the migrations of
    // old defaults; a pass over values the user set passes the current one.
    std::int64_t source_version = CONFIG_FORMAT_VERSION;
};

// One key's value by its row's rule (`value` is nullptr when the key is
// absent); nothing when the rule leaves the value as stored.
std::optional<Json> clean_key_value(const ConfigKey& key, const Json* value,
                                    const SettingsCleaning& options = {});

// The cleaning pass over a whole configuration map: every key that has a
// rule is rewritten by it (an absent one gets its cleaned default), in the
// fixed order of the pass; keys left as stored are not touched. A value
// that is not an object becomes an empty map first. Never throws.
void normalize_pet_settings(Json& data, const SettingsCleaning& options = {});

// A new, cleaned map of exactly the per-pet keys, built from a raw profile
// or configuration document (anything that is not an object counts as
// empty): the factory defaults, the document's per-pet values over them
// (a null only for null-accepting keys), the per-pet migrations, then the
// per-pet value rules. No disk access, no store.
Json normalize_pet_profile_snapshot(const Json& raw);

}  // namespace pet::config
