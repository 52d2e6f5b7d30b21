// The per-pet reset: the storage side of "restore defaults" on one pet's
// settings page. The pet keeps its slot and its position; every preference
// returns to its factory default; the slot's generation advances first, so
// late writes made before the reset are refused.
//
// Three writes in a fixed order under one hold of the directory lock:
//   1. generations: slot's generation + 1, slot listed in pending_resets;
//   2. the rebuilt profile;
//   3. generations: slot removed from pending_resets.
// A process that dies between them leaves the slot "reset-pending" (every
// write and new generation of the slot refused); rerunning the reset with a
// fresh snapshot token converges.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "pet/profiles/profile_result.h"

namespace pet {

struct ResetOptions {
    // A token from read_slot_snapshot; the reset happens only while the slot
    // still has this generation. Absent: no gate.
    std::optional<std::int64_t> generation;
    LockWait wait;
    // Called after each completed write with its number (1, 2, 3); lets a
    // test stop the process at a known point.
    std::function<void(int write_number)> after_write;
};

ProfileResult reset_slot_profile(const std::filesystem::path& dir, int slot,
                                 const ResetOptions& options = {});

}  // namespace pet
