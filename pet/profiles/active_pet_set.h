// The active-pet set overlay-active-pets.json: the slots whose pets were
// alive when the set last changed, so that the next start of the pet
// process brings exactly these pets back; and slot allocation for a pet the
// user spawns.
//
// An untrusted file brings no pet back (never the new-install [0]) and is
// never overwritten by a read: it stays until the user next spawns or
// closes a pet, which backs it up and replaces it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/profiles/profile_result.h"
#include "pet/profiles/slot_identity.h"
#include "pet/profiles/slot_profile_store.h"

namespace pet {

inline constexpr const char* ACTIVE_SET_FILENAME = "overlay-active-pets.json";
inline constexpr int ACTIVE_SET_VERSION = 2;
inline constexpr int LEGACY_ACTIVE_SET_VERSION = 1;
inline constexpr const char* ACTIVE_SET_V1_BACKUP_SUFFIX = ".v1.bak";
inline constexpr int MAX_SCAN_SLOTS = SLOT_MAX;

std::filesystem::path active_set_path(const std::filesystem::path& dir);

struct NormalizedSlots {
    std::vector<int> slot_list;       // distinct, first occurrences in order
    std::vector<json::Json> dropped;  // entries rejected, as received
};

// Booleans and null are dropped; integers stay, other numbers are truncated
// toward zero, text spelling a whole decimal number (blanks around allowed)
// becomes that number; anything else, and values outside 0..max_slot, are
// dropped. Repeats are skipped silently. Never throws. A value that is not a
// list normalises to nothing.
NormalizedSlots normalize_slots(const json::Json& entries, int max_slot = SLOT_MAX);

// The smallest slot 0..max_slot not among the active ones (entries outside
// the range are ignored). Profiles on disk do not count as occupied: a slot
// left by a closed pet comes back with that pet's stored profile. Throws
// CapacityFullError when every slot is active.
int allocate_slot(const std::vector<int>& active_slots, int max_slot = SLOT_MAX);

enum class ActiveSetStatus { Ok, Missing, MigratedV1, Corrupt, UnsupportedVersion, Unreadable };

// "ok", "missing", "migrated-v1", "corrupt", "unsupported-version",
// "unreadable".
std::string_view status_text(ActiveSetStatus status);

// The read view. (`slot_list` rather than "slots", which Qt reserves as a
// keyword macro.)
struct ActiveSet {
    std::vector<int> slot_list;
    ActiveSetStatus status = ActiveSetStatus::Missing;  // set by every load
    std::string reason;
    std::filesystem::path path;
    std::optional<json::Json> raw_version;
    std::vector<json::Json> dropped;
};

// No lock; never creates or rewrites the file.
ActiveSet load_active_set(const std::filesystem::path& dir);

// Writes {"version": 2, "slots": normalised}. "refuse" never overwrites an
// untrusted or older file; "backup-overwrite" backs it up first.
ProfileResult save_active_set(const std::filesystem::path& dir, const json::Json& entries,
                              OnBroken on_broken = OnBroken::Refuse, const LockWait& wait = {});

// Upgrades a version 1 file to version 2 (slot 0, implicit in version 1,
// first), after a validated ".v1.bak" backup. Safe to rerun.
ProfileResult migrate_active_set(const std::filesystem::path& dir, const LockWait& wait = {});

}  // namespace pet
