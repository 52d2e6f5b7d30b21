// Claude Code's hooks and the agent host's plug-in are shared by every
// installation of the pet on this account: before one installation removes
// them it asks whether another one still has that link switched on.
#pragma once

#include <filesystem>
#include <string_view>

namespace pet::agent_link {

// Looks through the other configuration files of `data_dir` (an older
// separately configured instance's `config-<id>.json`) and every
// `config*.json` of the sibling data folders of other build variants; the
// own file and the own per-pet profiles `config-slot-N.json` do not count.
bool other_instances_use_agent(const std::filesystem::path& data_dir,
                               const std::filesystem::path& own_config_file,
                               std::string_view agent_key);

}  // namespace pet::agent_link
