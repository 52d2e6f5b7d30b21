// One bounded run of a Node.js tool (a version query, a help probe, `npm
// root -g`, a package manager's install) with its output captured, bounded in time. The child dies
// with the pet; one that overruns its bound is killed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pet::platform {

struct ToolOutput {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Nothing when the program cannot start or does not end within `seconds`;
// then `why_not`, when given, says which. An empty `working_directory`
// keeps the pet's.
std::optional<ToolOutput> run_tool(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& environment,
                                   const std::filesystem::path& working_directory, double seconds,
                                   std::string* why_not = nullptr);

}  // namespace pet::platform
