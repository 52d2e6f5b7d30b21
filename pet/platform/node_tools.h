// Where the Node.js tools live. The pet is started by a desktop launcher or
// the login autostart far more often than from a shell, and such a process
// lacks the folders of the Node.js version and package managers on its
// search path. These functions add them, look programs up there and list
// the folders of globally installed packages. They read only the given
// environment and the file system, keep nothing, and never throw for a
// missing variable, folder or permission.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pet::platform {

struct NodeEnvironment {
    std::map<std::string, std::string> variables;
    std::filesystem::path home;

    // This process's environment and $HOME.
    static NodeEnvironment from_process();
    // The value under exactly `name`, else under a name equal ignoring
    // case, else empty.
    std::string get(const std::string& name) const;
};

// The search path: this process's own entries first, in their order (a node
// the user chose with nvm there stays the one found), then the existing
// folders of the usual install places and of the managers (nvm, fnm,
// Volta, bun, pnpm), each entry once.
std::string augmented_path(const NodeEnvironment& env);

// The first executable file `name` on `augmented_path`; nothing when none.
std::optional<std::filesystem::path> which(const std::string& name, const NodeEnvironment& env);
// The same over a search path already made.
std::optional<std::filesystem::path> which_on(const std::string& name,
                                              const std::string& search_path);

// Candidate folders of global packages; they need not exist.
std::vector<std::filesystem::path> static_node_modules_roots(const NodeEnvironment& env);

// The existing folders of global packages, the managers' included, each
// once.
std::vector<std::filesystem::path> global_node_modules_roots(const NodeEnvironment& env);

}  // namespace pet::platform
