// Finding the pnpm and npm package managers for the bridge plug-in's
// installation. The pet mostly starts without a login shell's search path,
// and the managers come in many layouts (a version manager's folders, a
// global package folder, a launcher script naming the real JS entry), so
// the search reads launchers and looks in the usual package folders.
// Discovery only looks: it never installs anything.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pet/platform/node_tools.h"

namespace pet::agent_link {

// Where the Node.js tools are looked for: the environment the children
// get, the widened search path and the global package folders.
struct NodeToolset {
    platform::NodeEnvironment env;
    std::string search_path;
    std::vector<std::filesystem::path> global_roots;

    // This process's environment, with the search path and the global
    // package folders widened as for the host's own tool.
    static NodeToolset from_process();

    std::optional<std::filesystem::path> which(const std::string& name) const;
    // The environment as NAME=value texts with PATH replaced by the search
    // path.
    std::vector<std::string> child_environment() const;
};

enum class PackageTool { Pnpm, Npm };

// The user's pnpm setting (a file, a folder or a JS entry), trimmed; the
// empty text leaves discovery automatic. Read by background threads.
void set_configured_pnpm_bin(const std::string& value);
std::string configured_pnpm_bin();

// A path whose lower-cased extension is .js, .cjs or .mjs.
bool is_js_entry(const std::filesystem::path& path);

// The JS entry a launcher script names in a quoted path ending in the
// tool's entry name, taken relative to the launcher's folder when it starts
// with the launcher's own folder variable or is relative; only an existing
// file counts.
std::optional<std::filesystem::path> shim_target(const std::filesystem::path& launcher,
                                                 PackageTool tool);

// The places a root (a Node.js installation, its bin folder, a global
// node_modules folder) may hold the tool's JS entry, in order of preference.
std::vector<std::filesystem::path> js_cli_candidates(const std::filesystem::path& root,
                                                     PackageTool tool);

// A setting naming the tool (a folder, a launcher, a JS entry or a program)
// turned into what can be run; nothing when it names nothing usable.
std::optional<std::filesystem::path> resolve_cli_hint(const std::filesystem::path& hint,
                                                      PackageTool tool);

// The folders below which package managers are commonly installed.
std::vector<std::filesystem::path> package_roots(const NodeToolset& tools);

// The pnpm to run: the configured one, else the environment's
// KYV_PNPM_BIN, else what the search path and package folders hold. A
// setting that resolves to nothing is logged and discovery goes on.
std::optional<std::filesystem::path> find_pnpm_cli(const NodeToolset& tools);

// npm's JS entry, for installing pnpm.
std::optional<std::filesystem::path> npm_cli(const NodeToolset& tools);

}  // namespace pet::agent_link
