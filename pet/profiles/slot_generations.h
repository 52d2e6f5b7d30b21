// The data generations file overlay-slot-generations.json: one counter per
// slot with which late writes of an earlier occupant of a slot, or from
// before a per-pet reset, are refused; plus the slots whose per-pet reset
// has begun and not finished.
//
// The file is read strictly and as a whole: one invalid entry makes all of
// it untrusted. Skipping the bad entry would give that slot generation 0,
// and late writes of an old generation would pass the gate.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace pet {

inline constexpr const char* GENERATION_FILENAME = "overlay-slot-generations.json";
inline constexpr int GENERATION_FILE_VERSION = 1;

std::filesystem::path generation_path(const std::filesystem::path& dir);

enum class GenerationsState { Ok, Missing, Corrupt };

struct GenerationsTable {
    GenerationsState state = GenerationsState::Missing;
    std::map<int, std::int64_t> generations;         // slot -> generation
    std::optional<std::vector<int>> pending_resets;  // as listed, when present

    bool trusted() const { return state != GenerationsState::Corrupt; }
    // The slot's generation; 0 for a slot without an entry.
    std::int64_t generation_of(int slot) const;
};

// The strict read every generation gate uses. Never throws.
GenerationsTable read_generations_strict(const std::filesystem::path& dir);

// Whether a per-pet reset of `slot` has begun and not finished. A missing or
// unreadable file gives false (the strict read refuses such a file wherever
// a token is tested); a "pending_resets" member that is not a list of slots
// makes every slot pending.
bool slot_reset_pending(const std::filesystem::path& dir, int slot);

// Writes {"version": 1, "generations": …} with keys in ascending order and,
// when given, "pending_resets". Throws AtomicWriteFailed. The caller holds
// the directory write lock.
void write_generations(const std::filesystem::path& dir,
                       const std::map<int, std::int64_t>& generations,
                       const std::optional<std::vector<int>>& pending_resets);

}  // namespace pet
