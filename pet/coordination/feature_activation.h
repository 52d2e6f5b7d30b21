// Which feature modules run in this process.
//
// Each process decides once, early in its start, and freezes the result for
// its lifetime: the user's choice on the features page takes effect at the
// next start of the pet process. `is_active` is the single gate that menus,
// settings pages and services ask. Until something is frozen (tools,
// partial processes) every module counts as active.
//
// The decisions are pure functions over the stored value and the data
// directory; the Config-based entry points (feature_activation_store.cpp)
// are thin over them.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet {
class Config;
}

namespace pet::features {

inline constexpr int CURRENT_VERSION = 1;
inline constexpr const char* ACTIVATION_KEY = "feature_activation";
inline constexpr const char* ENV_FEATURE_SNAPSHOT = "KYV_PET_FEATURE_SNAPSHOT";

// A stored enabled list that is not a list of texts.
class InvalidFeatureValue : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

struct NormalizedEnabled {
    std::vector<std::string> known;  // catalogue ids, first occurrence order
    std::vector<std::string> other;  // ids the catalogue does not know (kept on disk)
};

// Throws InvalidFeatureValue for a value that is not a list, or a list with
// an element that is not text.
NormalizedEnabled normalize_enabled(const json::Json& value);

struct ResolvedFeatures {
    // Requested modules whose every hard requirement is requested too, in
    // request order.
    std::vector<std::string> active;
    // Module → its missing direct hard requirements, in walk order.
    std::vector<std::pair<std::string, std::vector<std::string>>> blocked;

    bool is_active(std::string_view id) const;
};

// Requirements are never enabled on the user's behalf: a module whose
// requirement is missing is blocked. Ids outside the catalogue are ignored.
ResolvedFeatures resolve_dependencies(const std::vector<std::string>& enabled);

// --- installation decision --------------------------------------------------

// An installation counts as an upgrade when the store's file exists, a
// "config-slot-*.json" or a "sessions" folder exists in the data directory,
// or looking fails. store_file defaults to dir/"config.json".
bool is_upgrade_installation(const std::filesystem::path& dir,
                             const std::optional<std::filesystem::path>& store_file = {});

// MIGRATION_BASELINE for an upgrade, the empty list for a new installation.
std::vector<std::string> installation_default(
    const std::filesystem::path& dir, const std::optional<std::filesystem::path>& store_file = {});

// --- the pet process's decision ---------------------------------------------

struct ActivationDecision {
    std::vector<std::string> enabled;       // the catalogue ids to freeze
    std::optional<json::Json> store_value;  // to put into the store (undecided value only)
};

// Decides from the stored `feature_activation` value (null when undecided)
// and logs the outcome. A damaged value is never replaced: every module then
// runs and the value stays as it is.
ActivationDecision decide_from_value(const json::Json& value, const std::filesystem::path& dir,
                                     const std::optional<std::filesystem::path>& store_file = {});

// Pet process, once, after the store is loaded and before any optional
// service is built: decides, writes an undecided installation's choice into
// the store's file at once (that key alone) and freezes.
std::vector<std::string> decide_and_freeze(Config& config);

// --- the settings process -----------------------------------------------------

// The set the next start of the pet process will use, from main
// "config.json" of `dir` read directly, KYV_PET_FEATURE_SNAPSHOT and the
// installation decision. Never writes.
std::vector<std::string> settings_process_enabled(const std::filesystem::path& dir);

// Settings process, once, before building its window: freezes
// settings_process_enabled(config.dir()).
std::vector<std::string> freeze_for_settings_process(const Config& config);
std::vector<std::string> freeze_for_settings_process(const std::filesystem::path& dir);

// --- the process snapshot -----------------------------------------------------

// Freezes the catalogue ids of `enabled` unless something is frozen already;
// returns the frozen snapshot, sorted.
std::vector<std::string> freeze(const std::vector<std::string>& enabled);

// The frozen snapshot sorted, or nothing.
std::optional<std::vector<std::string>> frozen_snapshot();

// True for ids outside the catalogue (the empty id included) and for every
// id while nothing is frozen; otherwise whether the id can run under the
// frozen snapshot. Lock-free and allocation-free; callable from any thread.
bool is_active(std::string_view feature_id);

// The text for KYV_PET_FEATURE_SNAPSHOT: sorted ids joined with ",";
// nothing when nothing is frozen.
std::optional<std::string> snapshot_env_value();

// The enabled list the next start will use, as the features page shows it:
// the stored list's catalogue ids (a malformed list: all), else the frozen
// snapshot sorted, else all.
std::vector<std::string> pending_from_value(const json::Json& value);
std::vector<std::string> pending_enabled(const Config& config);

// Tests only: forget the frozen snapshot.
void reset_snapshot_for_tests();

}  // namespace pet::features
