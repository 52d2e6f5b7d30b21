// The settings command queue "overlay-settings-command.json": the one
// channel through which a settings window in another process asks the pet
// process to act on pets only it can reach (exit spawned pets, re-align
// after a global reset, apply a per-pet reset).
//
// A small bounded queue in one JSON file. Every read-modify-write runs under
// the directory write lock; the overlay consumer claims an entry, applies it
// outside the lock and then finishes it, and a claim lease makes a dead
// consumer's entry available again. Times in the file are wall-clock seconds
// because they are compared across processes. No operation ever throws:
// trouble gives false or nothing, and an unreadable file is left untouched
// so that the next poll tries again.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet::command_queue {

inline constexpr const char* COMMAND_FILENAME = "overlay-settings-command.json";
inline constexpr int COMMAND_VERSION = 1;
inline constexpr int MAX_PENDING_COMMANDS = 32;
inline constexpr int MAX_COMMAND_ATTEMPTS = 3;
inline constexpr double CLAIM_LEASE_S = 30.0;
inline constexpr double DEFAULT_MAX_AGE_S = 120.0;

inline constexpr const char* CMD_EXIT_SPAWNED_PETS = "exit_spawned_pets";
inline constexpr const char* CMD_APPLY_SETTINGS_RESET = "apply_settings_reset";
inline constexpr const char* CMD_PROFILE_RESET = "profile_reset";
inline constexpr std::array<std::string_view, 3> KNOWN_COMMANDS = {
    CMD_EXIT_SPAWNED_PETS, CMD_APPLY_SETTINGS_RESET, CMD_PROFILE_RESET};

// Wall-clock seconds since the epoch, with fraction.
double wall_clock_now();

std::filesystem::path command_path(const std::filesystem::path& dir);

// Appends a command (target: null for all pets, else an integer >= 0).
// True when the entry is on disk. `now` defaults to the wall clock,
// `issuer_pid` to this process.
bool write_command(const std::filesystem::path& dir, std::string_view command,
                   const json::Json& target = nullptr, std::optional<double> now = {},
                   std::optional<long long> issuer_pid = {});

// Marks the first available entry with a fresh claim and returns a copy of
// it (carrying "id" and "claim"), or nothing. The caller applies it outside
// the lock and must then call finish_command.
std::optional<json::Json> claim_command(const std::filesystem::path& dir,
                                        std::optional<double> now = {},
                                        double max_age_s = DEFAULT_MAX_AGE_S);

// Ends a claim: removes the entry, or with `retry` puts it back at the tail
// with one more attempt (dropped at the third). False when the claim no
// longer holds (the entry went stale, or its lease ran out and another
// claim replaced it).
bool finish_command(const std::filesystem::path& dir, const json::Json& command, bool retry = false,
                    std::optional<double> now = {});

// Takes the first available entry and removes it at once, without retry
// (the legacy topology's consumer).
std::optional<json::Json> consume_command(const std::filesystem::path& dir,
                                          std::optional<double> now = {},
                                          double max_age_s = DEFAULT_MAX_AGE_S);

// A valid "target": null, or a JSON integer >= 0 (booleans, fractions,
// negative numbers and texts are not).
bool is_valid_target(const json::Json& target);

}  // namespace pet::command_queue
