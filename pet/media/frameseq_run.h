// One provisioning run over a character's frame-sequence root: within the
// limits of one process start (an admission budget, one migration per root,
// a disk headroom test per clip and the failure backoff) it converts the
// clips that have no current generation and sweeps retired ones. A clip's
// generation is built beside its target and published by renames, so a
// half-built directory never carries a generation name.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "pet/media/frame_convert.h"
#include "pet/media/frameseq_retire.h"

namespace pet::media {

// The admission budget of a run, in processor seconds spent converting
// (see ProvisionOptions::spent_s). The built-in character (51 clips, about
// 4000 frames) costs some ten processor minutes: a start converts all of
// it, and only a far larger pack is left in part for the next start.
inline constexpr double ROUND_BUDGET_S = 1800.0;
inline constexpr long long DISK_FREE_FLOOR_BYTES = 1073741824;
inline constexpr long long DISK_SOURCE_FACTOR = 20;

struct ProvisionReport {
    int converted = 0;
    int skipped = 0;
    int failed = 0;
    int retired = 0;
    bool locked = false;
    bool idle = false;
    int deferred_budget = 0;
    int deferred_backoff = 0;
    int deferred_disk = 0;
    bool budget_stopped = false;
    int migrations = 0;
};

// What a run may be given besides its directories. `on_child` sees each
// conversion child come and go, `bound` says when it has stalled
// (frame_convert.h). `after_stage_one` runs between the two stages of every
// conversion; `spent_s`, `budget_s` and `disk_free` replace the budget's
// clock, the budget and the free-space query.
//
// The budget's clock is the processor time the run has spent converting
// (its own thread's and its children's), not the wall clock: on a busy
// machine a niced conversion may take many times its processor time, and a
// run that is making its way must not leave the rest of the character for
// the next start for that reason alone.
struct ProvisionOptions {
    std::optional<std::filesystem::path> ffmpeg;
    CancelPredicate cancel;
    ChildCallback on_child;
    ConvertBound bound;
    std::function<void(const std::filesystem::path& video)> after_stage_one;
    // Told of each clip whose new generation has just been published, so
    // that its pets need not wait for the whole run to leave the video.
    std::function<void(const std::filesystem::path& video)> on_published;
    std::function<double()> spent_s;
    double budget_s = ROUND_BUDGET_S;
    std::function<std::optional<long long>(const std::filesystem::path&)> disk_free;
    // Clips converted at once, each on a thread of its own; the callbacks
    // above are then called from those threads. With several, a conversion
    // in flight is not yet counted against the budget.
    int lanes = 1;
    // Conversion children in the idle scheduling and I/O classes, for a run
    // whose own thread is there already (the provisioning worker's).
    bool background = false;
};

// Half the processors this process may use: a first start ends sooner,
// and the other half stays the user's even where the idle classes are
// refused.
int default_conversion_lanes();

long long disk_headroom_bytes(const std::filesystem::path& video);
// Free bytes of the volume holding the path, asking its parents upward when
// the path itself cannot be queried.
std::optional<long long> disk_free_bytes(const std::filesystem::path& path);
bool has_disk_headroom(const std::filesystem::path& root, const std::filesystem::path& video,
                       const ProvisionOptions& options = {});

// (true, "") when a new generation was published, (false, "") when nothing
// was done and nothing failed (a cancel included), (false, error) on
// failure.
std::pair<bool, std::string> convert_clip(const std::filesystem::path& video,
                                          const std::filesystem::path& target,
                                          const ProvisionOptions& options = {});
// The same for a clip of a plan, whose identity the plan has hashed: the
// video is read once more only after stage one, to see that it did not
// change meanwhile. A clip to rebuild replaces a complete target.
std::pair<bool, std::string> convert_clip(const PlannedClip& clip,
                                          const ProvisionOptions& options = {});

ProvisionReport provision_once(const std::filesystem::path& videos_dir,
                               const std::filesystem::path& root,
                               const ProvisionOptions& options = {});

}  // namespace pet::media
