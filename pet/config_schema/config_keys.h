// The configuration vocabulary: every top-level key of a configuration
// file with its factory default, its scope and the rule that cleans it,
// declared once in one table that the code reads (config_cleaning.h runs
// the rules).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pet/base/config_value_rules.h"
#include "pet/base/json_dialect.h"

namespace pet::config {

using pet::json::Json;

// The format version written into every configuration file.
inline constexpr std::int64_t CONFIG_FORMAT_VERSION = 4;

enum class KeyScope {
    Global,  // the main config.json
    Pet,     // one per pet, in its slot profile
    Slot,    // local to a slot profile (user_customized)
};

enum class ValueRule {
    Stored,          // left as stored; its owner validates it on use
    MergedOnLoad,    // merged over its defaults by the load, left alone by the pass
    Number,          // float_or_default within minimum..maximum
    Integer,         // int_or_default within minimum..maximum
    Switch,          // bool_or_default
    Truthy,          // truthy_or_default
    Choice,          // choice_or_default among `choices`
    Text,            // text_up_to `max_chars`
    SelfTalkTexts,   // list of lines, the default lines when none is left
    RecycleMinutes,  // 0 (off) or a whole number of minutes 2..120
    CacheSizeMb,     // integer 4..64, and the old default 32 of older files becomes 8
    QuietMinutes,    // normalize_quiet_minutes
    Hotkey,          // the canonical hotkey text or "" (unbound)
    // A value with a cleaner of its own: a structured group
    // (config_groups.h) or a value whose feature owns its rule.
    Group,
};

using GroupCleaner = Json (*)(const Json& value);

// The type of a key that the program reads through a typed handle
// (typed_keys.h); Untyped for keys read only as JSON.
enum class SettingType { Untyped, Flag, Number, Integer, Text };

// Steps of the cleaning pass with a fixed meaning: the per-pet value rules
// (shared with the per-pet snapshot) and the island keys, after which the
// retired network switch is folded into the metric list.
inline constexpr int PER_PET_RULES_STEP = 2;
inline constexpr int ISLAND_STEP = 5;
inline constexpr int LAST_PASS_STEP = 6;

struct ConfigKey {
    std::string_view name;
    Json default_value;
    KeyScope scope = KeyScope::Global;
    ValueRule rule = ValueRule::Stored;
    double minimum = 0.0;  // Number, Integer
    double maximum = 0.0;
    // Number, Integer: a stored zero means "not set" and reads as the
    // default, as for a value that is not a number.
    bool zero_is_default = false;
    std::vector<std::string_view> choices;  // Choice
    ChoiceForm choice_form = ChoiceForm::Exact;
    int max_chars = 0;                   // Text
    NonText non_text = NonText::AsText;  // Text
    GroupCleaner group = nullptr;        // Group, MergedOnLoad
    // A Group key cleaned only when it holds an object; any other value is
    // left for its owner.
    bool group_objects_only = false;
    // Setting the key through the store re-runs the cleaning pass at once.
    bool clean_on_set = false;
    // A stored null is taken as a value (otherwise a null is skipped).
    bool accepts_null = false;
    // Position in the cleaning pass (1..6); 0 for keys the pass leaves alone.
    int pass_step = 0;
    // Set when the row is built from a typed handle.
    SettingType value_type = SettingType::Untyped;
};

// The whole table, in the order of a factory configuration.
const std::vector<ConfigKey>& config_key_table();

// The key's row, or nullptr for a key that is not a configuration key.
const ConfigKey* find_config_key(std::string_view name);

// A fresh map of every factory key with its default, in table order.
Json initial_config_data();

// The keys that each pet keeps in its own slot profile, in table order.
const std::vector<std::string_view>& per_pet_keys();
bool is_per_pet_key(std::string_view name);

}  // namespace pet::config
