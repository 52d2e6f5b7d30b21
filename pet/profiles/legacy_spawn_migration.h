// One-time migration of the pre-slot data layout, in which further pets
// lived in config-spawn*.json files and sessions-spawn* folders, into
// slots 1, 2, … (config-slot-N.json, sessions-slot-N).
//
// A unit is one configuration file together with its sessions folder; it
// moves through the ".migration_staging" folder and is rolled back as a
// whole on failure, so neither half is ever left half-moved. Nothing is
// ever deleted: what cannot move stays under its old name and the next
// start tries again, until "migration-spawns.done" is written.
#pragma once

#include <filesystem>

#include "pet/base/json_state_files.h"
#include "pet/profiles/runtime_markers.h"

namespace pet {

inline constexpr const char* MIGRATION_STAGING_DIR = ".migration_staging";
inline constexpr const char* MIGRATION_DONE_MARKER = "migration-spawns.done";

// Run once at the start of the pet process, after its single-instance gate
// and before the main configuration is loaded. True: done or nothing to do;
// false: something remains and the next start tries again. Never runs while
// a pet that announced itself through a runtime marker is alive. `move` and
// `pid_alive_fn` are injectable for tests.
bool migrate_legacy_spawns(const std::filesystem::path& dir, const MoveFunction& move = rename_move,
                           const PidAliveFunction& pid_alive_fn = {});

// Puts back what an interrupted migration left in staging; an item whose
// name is already taken in the data directory stays. True only when the
// staging folder is gone afterwards.
bool recover_migration_staging(const std::filesystem::path& dir,
                               const MoveFunction& move = rename_move);

}  // namespace pet
