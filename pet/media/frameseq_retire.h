// Retirement of superseded frame-sequence generations. A new generation
// marks the others of its clip retired ("<generation>.retired" beside it);
// a sweep deletes those retired at least a grace ago that are neither
// current for their video nor adopted by this process. Another process may
// still play a retired generation: the grace is its only protection.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "pet/media/frameseq_store.h"

namespace pet::media {

std::filesystem::path retired_marker(const std::filesystem::path& dir);
// False when the marker already exists (the first retirement time stays)
// or cannot be written.
bool mark_retired(const std::filesystem::path& dir, std::optional<double> now = std::nullopt);
bool clear_retired(const std::filesystem::path& dir);
// Seconds since the marker's modification time, at least 0.
std::optional<double> retired_age_s(const std::filesystem::path& dir,
                                    std::optional<double> now = std::nullopt);

// Current generations that still carry a marker (their video went back to
// that content). Hashes nothing when no generation carries a marker. These
// and the pending retirements hash videos to know which generations are
// current: once `cancel` says stop they give nothing, since a partial
// answer could take a current generation for a stale one.
std::vector<std::filesystem::path> stale_current_markers(const std::filesystem::path& videos_dir,
                                                         const std::filesystem::path& root,
                                                         const CancelPredicate& cancel = {});
std::vector<std::filesystem::path> clear_current_markers(const std::filesystem::path& videos_dir,
                                                         const std::filesystem::path& root,
                                                         const CancelPredicate& cancel = {});

std::vector<std::filesystem::path> pending_retirements(const std::filesystem::path& videos_dir,
                                                       const std::filesystem::path& root,
                                                       double grace_s = RETIRED_GRACE_S,
                                                       std::optional<double> now = std::nullopt,
                                                       const CancelPredicate& cancel = {});

// Deletes the pending retirements entry by entry. The session-end gate and
// `cancel` are tested before every single removal, so a quit waits for at
// most one file operation; a directory left half-removed keeps its marker
// and is taken up again by a later sweep.
std::vector<std::filesystem::path> sweep_retired(const std::filesystem::path& videos_dir,
                                                 const std::filesystem::path& root,
                                                 double grace_s = RETIRED_GRACE_S,
                                                 std::optional<double> now = std::nullopt,
                                                 const CancelPredicate& cancel = {});

// After `keep_dir` was published: marks every other generation of the
// video's clip retired, then sweeps.
std::vector<std::filesystem::path> retire_superseded(const std::filesystem::path& video,
                                                     const std::filesystem::path& videos_dir,
                                                     const std::filesystem::path& root,
                                                     const std::filesystem::path& keep_dir,
                                                     std::optional<double> now = std::nullopt,
                                                     const CancelPredicate& cancel = {});

}  // namespace pet::media
