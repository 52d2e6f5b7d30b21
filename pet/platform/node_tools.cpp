#include "pet/platform/node_tools.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <system_error>

#include <unistd.h>

extern char** environ;

namespace pet::platform {

namespace fs = std::filesystem;

namespace {

const char* const ABS_BIN_DIRS[] = {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin",
                                    "/home/linuxbrew/.linuxbrew/bin"};
const char* const HOME_BIN_DIRS[] = {".npm-global/bin",   ".local/bin", ".volta/bin",
                                     ".bun/bin",          ".yarn/bin",  "Library/pnpm",
                                     ".local/share/pnpm", ".asdf/shims"};
const char* const ABS_NODE_MODULES[] = {"/usr/local/lib/node_modules",
                                        "/opt/homebrew/lib/node_modules", "/usr/lib/node_modules",
                                        "/home/linuxbrew/.linuxbrew/lib/node_modules"};
const char* const HOME_NODE_MODULES[] = {".local/lib/node_modules", ".npm-global/lib/node_modules",
                                         ".config/yarn/global/node_modules",
                                         ".bun/install/global/node_modules"};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// %NAME% references, resolved up to three levels deep; a name without a
// value stays as written.
std::string expand_percent_references(std::string value, const NodeEnvironment& env) {
    for (int pass = 0; pass < 3 && value.find('%') != std::string::npos; ++pass) {
        std::string out;
        std::size_t at = 0;
        while (at < value.size()) {
            const std::size_t open = value.find('%', at);
            const std::size_t close =
                open == std::string::npos ? std::string::npos : value.find('%', open + 1);
            if (close == std::string::npos || close == open + 1) {
                const std::size_t stop = close == std::string::npos ? value.size() : close;
                out.append(value, at, stop - at);
                at = stop;
                continue;
            }
            out.append(value, at, open - at);
            const std::string name = value.substr(open + 1, close - open - 1);
            const std::string found = env.get(name);
            if (found.empty()) {
                out.append(value, open, close - open);
                at = close;  // the closing sign may open the next reference
            } else {
                out += found;
                at = close + 1;
            }
        }
        if (out == value) {
            break;
        }
        value = std::move(out);
    }
    return value;
}

std::vector<std::string> split_path_entries(const std::string& value, const NodeEnvironment& env) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(':', start), value.size());
        const std::string entry =
            trimmed(expand_percent_references(value.substr(start, end - start), env));
        if (!entry.empty()) {
            entries.push_back(entry);
        }
        start = end + 1;
    }
    return entries;
}

bool is_dir(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

std::vector<fs::path> existing_dirs(const std::vector<fs::path>& candidates) {
    std::vector<fs::path> kept;
    std::set<std::string> seen;
    for (const fs::path& candidate : candidates) {
        if (is_dir(candidate) && seen.insert(candidate.string()).second) {
            kept.push_back(candidate);
        }
    }
    return kept;
}

// The entries of `parent` (by path text, so a folder for version 10 sorts
// before one for version 8); nothing for an unreadable parent.
std::vector<fs::path> children(const fs::path& parent) {
    std::vector<fs::path> found;
    std::error_code error;
    fs::directory_iterator it(parent, error);
    if (error) {
        return found;
    }
    for (const fs::directory_entry& entry : it) {
        found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end(),
              [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    return found;
}

std::vector<fs::path> nvm_roots(const NodeEnvironment& env) {
    std::vector<fs::path> roots;
    if (const std::string dir = env.get("NVM_DIR"); !dir.empty()) {
        roots.emplace_back(dir);
    }
    roots.push_back(env.home / ".nvm");
    roots.push_back(env.home / "nvm");
    std::vector<fs::path> unique;
    for (const fs::path& root : roots) {
        if (std::find(unique.begin(), unique.end(), root) == unique.end()) {
            unique.push_back(root);
        }
    }
    return unique;
}

// A manager's variable is taken only when it names an existing folder: one
// left stale by an upgrade or a move must not hide the default layout.
fs::path existing_or_default(const NodeEnvironment& env, const char* name, fs::path fallback) {
    const std::string value = env.get(name);
    return !value.empty() && is_dir(value) ? fs::path(value) : fallback;
}

fs::path fnm_root(const NodeEnvironment& env) {
    return existing_or_default(env, "FNM_DIR", env.home / ".local/share/fnm");
}

std::vector<fs::path> manager_bin_dirs(const NodeEnvironment& env) {
    std::vector<fs::path> dirs;
    if (const std::string link = env.get("NVM_SYMLINK"); !link.empty()) {
        dirs.emplace_back(link);
    }
    for (const fs::path& root : nvm_roots(env)) {
        for (const fs::path& version : children(root / "versions/node")) {
            dirs.push_back(version / "bin");
        }
    }
    for (const fs::path& version : children(fnm_root(env) / "node-versions")) {
        dirs.push_back(version / "installation/bin");
    }
    for (const char* name : {"VOLTA_HOME", "BUN_INSTALL"}) {
        if (const std::string value = env.get(name); !value.empty()) {
            dirs.push_back(fs::path(value) / "bin");
        }
    }
    if (const std::string pnpm = env.get("PNPM_HOME"); !pnpm.empty()) {
        dirs.emplace_back(pnpm);
    }
    return dirs;
}

std::vector<fs::path> extra_bin_dirs(const NodeEnvironment& env) {
    std::vector<fs::path> candidates(std::begin(ABS_BIN_DIRS), std::end(ABS_BIN_DIRS));
    for (const char* below : HOME_BIN_DIRS) {
        candidates.push_back(env.home / below);
    }
    for (fs::path& dir : manager_bin_dirs(env)) {
        candidates.push_back(std::move(dir));
    }
    return existing_dirs(candidates);
}

bool executable_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

NodeEnvironment NodeEnvironment::from_process() {
    NodeEnvironment env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos && equals > 0) {
            env.variables.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    env.home = env.get("HOME");
    return env;
}

std::string NodeEnvironment::get(const std::string& name) const {
    if (const auto exact = variables.find(name); exact != variables.end()) {
        return exact->second;
    }
    const std::string wanted = lower(name);
    for (const auto& [key, value] : variables) {
        if (lower(key) == wanted) {
            return value;
        }
    }
    return {};
}

std::string augmented_path(const NodeEnvironment& env) {
    std::vector<std::string> entries = split_path_entries(env.get("PATH"), env);
    for (const fs::path& dir : extra_bin_dirs(env)) {
        entries.push_back(dir.string());
    }
    std::string joined;
    std::set<std::string> seen;
    for (const std::string& entry : entries) {
        if (seen.insert(entry).second) {
            joined += (joined.empty() ? "" : ":") + entry;
        }
    }
    return joined;
}

std::optional<fs::path> which_on(const std::string& name, const std::string& search_path) {
    if (name.empty() || name.find('/') != std::string::npos) {
        return std::nullopt;
    }
    std::size_t start = 0;
    while (start <= search_path.size()) {
        const std::size_t end = std::min(search_path.find(':', start), search_path.size());
        const std::string dir = search_path.substr(start, end - start);
        if (!dir.empty()) {
            const fs::path candidate = fs::path(dir) / name;
            if (executable_file(candidate)) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<fs::path> which(const std::string& name, const NodeEnvironment& env) {
    return which_on(name, augmented_path(env));
}

std::vector<fs::path> static_node_modules_roots(const NodeEnvironment& env) {
    std::vector<fs::path> roots(std::begin(ABS_NODE_MODULES), std::end(ABS_NODE_MODULES));
    for (const char* below : HOME_NODE_MODULES) {
        roots.push_back(env.home / below);
    }
    return roots;
}

std::vector<fs::path> global_node_modules_roots(const NodeEnvironment& env) {
    std::vector<fs::path> candidates = static_node_modules_roots(env);
    for (const fs::path& root : nvm_roots(env)) {
        for (const fs::path& version : children(root / "versions/node")) {
            candidates.push_back(version / "lib/node_modules");
        }
    }
    const fs::path volta = existing_or_default(env, "VOLTA_HOME", env.home / ".volta");
    for (const fs::path& image : children(volta / "tools/image/node")) {
        candidates.push_back(image / "lib/node_modules");
    }
    for (const fs::path& version : children(fnm_root(env) / "node-versions")) {
        candidates.push_back(version / "installation/lib/node_modules");
    }
    const fs::path bun = existing_or_default(env, "BUN_INSTALL", env.home / ".bun");
    candidates.push_back(bun / "install/global/node_modules");
    for (const fs::path& store : children(env.home / ".local/share/pnpm/global")) {
        candidates.push_back(store / "node_modules");
    }
    return existing_dirs(candidates);
}

}  // namespace pet::platform
