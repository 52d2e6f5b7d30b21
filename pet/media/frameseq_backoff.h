// The failure backoff of frame-sequence conversion: ".backoff.json" in the
// frame-sequence root, {"version": 1, "clips": {key: entry}}, where each
// entry holds "failures", "retry_after" (epoch seconds) and "error". The
// key is the clip's place, so a changed video keeps its backoff.
//
// An entry may also name a generation whose frames did not decode
// ("bad_generation", its path below the root): it is never adopted, and
// it is built again once the backoff has passed. The mark stays through
// later failures and goes with the entry when a new generation of the clip
// is published.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "pet/base/json_dialect.h"

namespace pet::media {

inline constexpr double BACKOFF_BASE_S = 300.0;
inline constexpr double BACKOFF_MAX_S = 21600.0;
inline constexpr int BACKOFF_ERROR_CHARS = 120;
inline constexpr const char* BAD_GENERATION_FIELD = "bad_generation";

// Clip key -> entry object, in the file's order.
using BackoffTable = json::Json;

// The clip's base directory relative to the root, '/'-separated.
std::string backoff_key(const std::filesystem::path& video, const std::filesystem::path& videos_dir,
                        const std::filesystem::path& root);

// An empty table for a missing, unreadable or malformed file.
BackoffTable read_backoff(const std::filesystem::path& root);
// An empty table deletes the file; otherwise written through
// ".backoff.json.tmp" and moved over. False on any error.
bool write_backoff(const std::filesystem::path& root, const BackoffTable& table);

// Seconds until the clip may be tried again, at least 0.
double backoff_remaining(const BackoffTable& table, const std::string& key,
                         std::optional<double> now = std::nullopt);
// Counts one more consecutive failure; returns the delay it sets.
double note_failure(BackoffTable& table, const std::string& key, const std::string& error,
                    std::optional<double> now = std::nullopt);
bool note_success(BackoffTable& table, const std::string& key);

// Counts a failure of the clip (as note_failure) and marks `generation` as
// its bad generation; returns the delay.
double note_bad_generation(BackoffTable& table, const std::string& key,
                           const std::filesystem::path& generation,
                           const std::filesystem::path& root, const std::string& error,
                           std::optional<double> now = std::nullopt);
// The generations the table marks bad, in key form.
std::set<std::filesystem::path> bad_generations_of(const BackoffTable& table,
                                                   const std::filesystem::path& root);

}  // namespace pet::media
