// Runtime markers: small JSON files in the data directory through which each
// running pet announces its on-screen rectangle, so that a settings process
// (which has no pet window of its own) can open away from the pet, and a
// legacy pet window can avoid the others.
//
//   pet-runtime-v2-<pid>-slot-<label>.json   {"pid": …, "x": …, "y": …, "w": …, "h": …}
//   runtime-<pid>.json                       the older one-per-process name (read, deleted)
//
// Markers are replaced atomically, so a reader sees a whole file or none.
// Readers never delete a marker they failed to parse (it may be mid-write by
// another writer); only the marker of a dead process is reclaimed. A pet
// that is killed leaves its markers (and a temporary file, when the kill
// came mid-write): the next start of the pet removes them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pet {

// The label of an identity in a marker name: "0" for "" and "slot-0"; for
// "slot-<rest>" the rest ("0" when empty); otherwise the identity. Every
// character outside A-Z a-z 0-9 _ - becomes "_", so a label never leaves
// the data directory.
std::string runtime_marker_label(std::string_view instance_id);

// This process's marker name for the identity; `versioned` false gives the
// older "runtime-<pid>.json". `pid` defaults to this process.
std::string runtime_marker_name(std::string_view instance_id, bool versioned = true,
                                std::optional<long long> pid = std::nullopt);
std::filesystem::path runtime_marker_path(const std::filesystem::path& dir,
                                          std::string_view instance_id, bool versioned = true,
                                          std::optional<long long> pid = std::nullopt);

// Writes the marker (coordinates truncated toward zero; a versioned write
// first removes this process's older marker). Never fails: file errors are
// ignored, and non-finite coordinates write nothing. Returns the path.
std::filesystem::path write_runtime_marker(const std::filesystem::path& dir,
                                           std::string_view instance_id, double x, double y,
                                           double w, double h, bool versioned = true);

// Removes this identity's versioned marker and this process's older one.
// Never fails.
void delete_runtime_marker(const std::filesystem::path& dir, std::string_view instance_id);

// Every "runtime-*.json" and "pet-runtime-v2-*.json" file; [] on error.
std::vector<std::filesystem::path> list_runtime_marker_files(const std::filesystem::path& dir);

using PidAliveFunction = std::function<bool(long long pid)>;

// Removes the markers of processes that are no longer pets, and the
// temporary files their writes left ("<marker>.<pid>.<8 hex>.tmp"). The
// owner is the pid in the file's name, so a file cut short by a kill is
// judged too. `pet_alive_fn` defaults to "alive and running this program":
// a pid recycled by another program does not keep a dead pet's marker.
// This process's own files stay. Never fails; returns how many went.
std::size_t remove_dead_runtime_markers(const std::filesystem::path& dir,
                                        const PidAliveFunction& pet_alive_fn = {});

struct LiveInstance {
    long long pid = 0;
    long long x = 0, y = 0, w = 0, h = 0;
    bool operator==(const LiveInstance&) const = default;
};

// The rectangles of live pets. Skips markers that cannot be read or parsed
// (leaving them in place), whose pid or coordinates do not convert to
// integers, whose pid is `exclude_pid`, or whose file name is one of
// `exclude_markers`' names. A marker whose pid is not alive (a missing pid
// counts as 0, never alive) is deleted. Excluding by file name matters
// because the pets of one process share a pid.
std::vector<LiveInstance> read_live_instances(
    const std::filesystem::path& dir, std::optional<long long> exclude_pid = std::nullopt,
    const std::vector<std::filesystem::path>& exclude_markers = {},
    const PidAliveFunction& pid_alive_fn = {});

}  // namespace pet
