// Whether the machine runs on mains power. Only a positive "on battery"
// reading slows the idle animation tier; anything unknown counts as mains.
#pragma once

#include <filesystem>

namespace pet::overlay {

inline constexpr const char* POWER_SUPPLY_ROOT = "/sys/class/power_supply";

// Reads the kernel's power-supply class under `root`: an online mains (or
// USB) supply means mains; else a battery that reports "Discharging" means
// battery; no supplies (a desktop), unreadable files or any other state
// mean mains.
bool read_power_status(const std::filesystem::path& root = POWER_SUPPLY_ROOT);

}  // namespace pet::overlay
