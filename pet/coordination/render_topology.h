// The render-topology gate: the one place that decides whether this process
// draws its pets in the overlay topology (sprites inside transparent
// composite windows) or the legacy topology (one native window per pet, so
// screen-capture software can list them). Everything else asks here.
//
// The environment is read at every call; the capture switch of the main
// configuration is read once per process and never refreshed, so the
// topology stays fixed for the life of the process. Usable by the settings
// process: no window code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet::topology {

// Running topology of the pet process that started this settings process.
inline constexpr const char* ENV_PARENT_TOPOLOGY = "KYV_PET_PARENT_TOPOLOGY";
// The explicit choice, for development.
inline constexpr const char* ENV_TOPOLOGY = "PET_RENDER_TOPOLOGY";
inline constexpr const char* TOPOLOGY_OVERLAY = "overlay";
inline constexpr const char* TOPOLOGY_LEGACY = "legacy";

// The parent's statement first, then PET_RENDER_TOPOLOGY (trimmed, any
// case; any non-empty value other than "legacy" means overlay), then the
// capture switch of the main configuration.
bool is_overlay_topology();

// "overlay" or "legacy" for this process: what the pet process hands to
// its settings processes in KYV_PET_PARENT_TOPOLOGY.
std::string runtime_topology_env_value();

// True when PET_RENDER_TOPOLOGY says "legacy" (the parent's statement plays
// no part).
bool env_forces_legacy();

// `config.json` of the data directory: always the main configuration,
// because the capture mode concerns the whole process.
std::filesystem::path topology_config_path();

// The capture switch of `path`, read on the first question for that path
// and kept. Never fails: anything unreadable means off. Off too while the
// "stream_capture" module is inactive in this process.
bool stream_capture_mode_enabled(const std::optional<std::filesystem::path>& path = {});

// True when this run's legacy topology comes from the capture switch: the
// legacy window must then not change its capture mode at run time.
bool capture_switch_is_restart_level();

// The main configuration's switch overrides a pet's own copy.
bool effective_stream_capture_mode(const json::Json& window_value);

// Tests only: forget the capture snapshot.
void reset_capture_snapshot_for_tests();

}  // namespace pet::topology
