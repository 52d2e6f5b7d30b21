// Dependency specs of a host profile that name local paths ("link:…",
// "file:…", a relative or absolute path). A rebuilt or moved program
// leaves such a path dangling and pnpm then refuses the whole profile; these
// functions find the dangling ones, guess what was meant (another version
// of the same file beside it, or the same tail under a renamed folder) and
// say so. Only the plug-in's own entry is ever rewritten.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::agent_link {

class HostProfiles;

// The local path a spec names, relative ones taken from the profile's
// folder; nothing for a version range or a remote spec.
std::optional<std::filesystem::path> path_spec_target(const std::string& spec,
                                                      const std::filesystem::path& profile);

// The first four runs of digits in a name or version text as numbers,
// missing ones 0: "kyv-pet-bridge-0.13.6.tgz" gives 0, 13, 6, 0.
std::array<long long, 4> version_numbers(const std::string& name);

// An existing path likely meant instead of a missing one; probes that fail
// count as nothing found.
std::optional<std::filesystem::path> suggest_path_replacement(const std::filesystem::path& missing,
                                                              int max_ancestors = 5,
                                                              int scan_cap = 200);

// A dependency's version string rewritten to name `target`, keeping a "link:" or "file:" prefix
// as it was written.
std::string spec_with_replacement(const std::string& spec, const std::filesystem::path& target);

// One line per dependency whose local path is missing, with the guess.
std::vector<std::string> missing_dependency_paths(const std::filesystem::path& profile,
                                                  const json::Json& manifest);

// "；依赖路径缺失：…" for the first `limit` findings and a count of the
// rest; empty when nothing is missing.
std::string dependency_spec_hint(const std::filesystem::path& profile, const json::Json& manifest,
                                 int limit = 2);

// Points the plug-in's dangling entry at the guessed path, after a backup;
// one note per change, none when nothing was changed.
std::vector<std::string> repair_missing_dependency_paths(const HostProfiles& profiles,
                                                         const std::filesystem::path& profile,
                                                         json::Json manifest);

}  // namespace pet::agent_link
