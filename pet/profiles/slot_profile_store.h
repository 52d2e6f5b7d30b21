// The slot profile store: one profile per pet, config-slot-N.json (slot 0
// included), holding that pet's per-pet settings and remembered position,
// gated by the slot's data generation (slot_generations.h).
//
// Every write re-reads its target under the directory write lock, merges
// only the keys it carries and replaces the file atomically; a file that
// cannot be trusted is never overwritten unless the caller asks for
// backup-then-overwrite. Values are stored raw: every reader cleans them
// through the per-pet snapshot cleaning. Reads take no lock.
//
// Token rule: a generation token comes only from read_slot_snapshot (profile
// and generation read under one hold of the lock). Its holder hands it
// unchanged to every later write and never re-reads the generation just
// before writing: by then it may belong to the slot's next occupant or to a
// reset, and the gate would let an old write through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/base/json_state_files.h"
#include "pet/profiles/profile_result.h"
#include "pet/profiles/slot_identity.h"

namespace pet {

inline constexpr int PROFILE_FILE_VERSION = 4;

// What a write does with a profile it cannot trust.
enum class OnBroken { Refuse, BackupOverwrite };

// dir / "config-slot-N.json". Throws SlotRangeError outside 0..128.
std::filesystem::path slot_profile_path(const std::filesystem::path& dir, int slot);
std::filesystem::path slot_profile_path(const std::filesystem::path& dir,
                                        const ProfileIdentity& identity);
// dir / "config.json".
std::filesystem::path global_config_path(const std::filesystem::path& dir);

// A regular file at the profile path; a file-system error gives false.
bool slot_profile_exists(const std::filesystem::path& dir, int slot);

// A deep copy of a per-pet key's factory default; nothing for other keys.
// Throws ProfileError when a per-pet key has no factory default.
std::optional<json::Json> same_source_default(std::string_view key);

struct SlotProfile {
    std::filesystem::path path;
    bool exists = false;
    JsonReadStatus status = JsonReadStatus::Missing;
    std::string reason;
    json::Json data = json::Json::object();  // the file's object when "ok"
};

struct SlotSnapshot {
    int slot = 0;
    // Ok, Corrupt, or a write-layer error of the lock.
    ProfileStatus status = ProfileStatus::Ok;  // set by every read
    std::string reason;
    std::optional<SlotProfile> profile;      // absent after a lock failure
    std::optional<std::int64_t> generation;  // only when "ok"; never 0 in place of unknown

    bool ok() const { return status == ProfileStatus::Ok; }
    std::string to_text() const;  // "SlotSnapshot(<status>, slot=<slot>, gen=<gen>)"
};

// No lock, no write.
SlotProfile read_slot_profile(const std::filesystem::path& dir, int slot);

// Profile and generation read under one hold of the directory write lock.
SlotSnapshot read_slot_snapshot(const std::filesystem::path& dir, int slot,
                                const LockWait& wait = {});

struct SettingsWriteOptions {
    std::optional<bool> user_customized;     // absent: leave the flag
    std::optional<std::int64_t> generation;  // absent: no generation gate
    OnBroken on_broken = OnBroken::Refuse;
    LockWait wait;
};

// Merges per-pet or slot-local keys (raw values, in the order given).
// Throws ProfileError when `values` is not a map, SlotRangeError for a bad
// slot; everything else is a status.
ProfileResult write_profile_settings(const std::filesystem::path& dir, int slot,
                                     const json::Json& values,
                                     const SettingsWriteOptions& options = {});

// Merges the cleaned geometry keys. Unattended (the pet saves its own
// position), so an untrusted profile is refused without an overwrite option.
ProfileResult write_profile_geometry(const std::filesystem::path& dir, int slot,
                                     const json::Json& geometry,
                                     std::optional<std::int64_t> generation = std::nullopt,
                                     const LockWait& wait = {});

// One call per new occupant of a slot: every spawn or restore of its pet.
// The result's `generation` is the new value, `path` the generations file.
ProfileResult begin_slot_generation(const std::filesystem::path& dir, int slot,
                                    const LockWait& wait = {});

// The valid geometry of a profile that reads "ok"; empty otherwise.
json::Json read_slot_geometry(const std::filesystem::path& dir, int slot);

}  // namespace pet
