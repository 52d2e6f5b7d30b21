// The names under which a pet is known, derived from its slot (0..128).
//
// Two identity mappings exist and must never be interchanged:
//   - the process identity (slot_to_instance_id): "" for slot 0 (the main
//     instance of the pet process), "slot-N" otherwise; used for pet
//     instances and runtime marker names;
//   - the profile identity (ProfileIdentity): "slot-N" for every slot,
//     slot 0 included; it names config-slot-N.json, the --instance argument
//     of the settings process and the overlay shell's sprite identity.
// Handing "" (slot 0's process identity) to code that expects a profile
// identity would edit the main configuration instead of the main pet's
// profile, which is why the profile identity is a type of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/profiles/profile_errors.h"

namespace pet {

inline constexpr int SLOT_MIN = 0;
inline constexpr int SLOT_MAX = 128;
inline constexpr int SLOT_COUNT = SLOT_MAX - SLOT_MIN + 1;  // 129 identities

// Throws SlotRangeError unless SLOT_MIN <= slot <= SLOT_MAX. For slots that
// code computed; outside input goes through the parsers below.
int check_slot(int slot);

// The same check over a JSON value as a caller handed it: absent (null) or
// boolean, not an integer, outside the range each raise SlotRangeError.
int check_slot_value(const json::Json& value);

// A slot written in canonical decimal ("0", or 1..9 followed by digits)
// within 0..128; anything else (signs, blanks, leading zeros, other text,
// out of range) gives nothing. For slot numbers that arrive from outside.
std::optional<int> parse_slot_text(std::string_view text);

// The slot of "slot-N" (trimmed; N one or more ASCII digits), without a
// range check: the settings routing and the topology only ask whether an
// identity names slot 0. Anything else, the empty identity included, gives
// nothing; digits beyond the int64 range give nothing as well.
std::optional<std::int64_t> slot_from_instance_id(std::string_view instance_id);

// The profile identity "slot-N". Only a valid slot makes one, so a profile
// identity always names a profile file inside the range.
class ProfileIdentity {
  public:
    // Throws SlotRangeError for a slot outside 0..128.
    static ProfileIdentity of_slot(int slot);
    // "slot-N" with N canonical decimal in 0..128; anything else, the empty
    // process identity of slot 0 included, gives nothing.
    static std::optional<ProfileIdentity> parse(std::string_view identity);

    int slot() const { return slot_; }
    std::string text() const;
    bool operator==(const ProfileIdentity&) const = default;

  private:
    explicit ProfileIdentity(int slot) : slot_(slot) {}
    int slot_;
};

// The process identity of a slot: "" for slot 0, "slot-N" otherwise.
std::string slot_to_instance_id(int slot);

// Pre-slot layout names, used by the legacy spawn migration only:
// config.json / config-slot-N.json and sessions / sessions-slot-N.
std::filesystem::path get_config_path_for_slot(const std::filesystem::path& dir, int slot);
std::filesystem::path get_sessions_dir_for_slot(const std::filesystem::path& dir, int slot);

}  // namespace pet
