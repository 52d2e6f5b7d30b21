#include "pet/agent_link/pnpm_discovery.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

#include "pet/base/file_bytes.h"
#include "pet/base/logging.h"
#include "pet/base/path_checks.h"
#include "pet/base/text_chars.h"

namespace pet::agent_link {

namespace fs = std::filesystem;

namespace {

// A launcher is a short script; a file far larger is a program (the
// standalone pnpm is tens of megabytes) and names no entry.
constexpr std::size_t LAUNCHER_CAP_BYTES = 256 * 1024;

std::mutex configured_lock;
std::string configured_value;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool starts_with_nocase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == prefix;
}

std::string package_name(PackageTool tool) {
    return tool == PackageTool::Pnpm ? "pnpm" : "npm";
}

std::vector<std::string> js_cli_names(PackageTool tool) {
    if (tool == PackageTool::Pnpm) {
        return {"pnpm.mjs", "pnpm.cjs", "pnpm.js"};
    }
    return {"npm-cli.js", "npm-cli.cjs", "npm-cli.mjs"};
}

std::vector<std::string> shim_names(PackageTool tool) {
    const std::string name = package_name(tool);
    return {name + ".cmd", name + ".exe", name + ".bat", name + ".ps1", name};
}

// Here only a file without an extension runs by itself: the Windows
// launchers (.cmd, .bat, .ps1, .exe) have no Linux form.
bool directly_runnable(const fs::path& path) {
    return path.extension().empty();
}

fs::path followed(const fs::path& path) {
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    return error ? path : real;
}

void add_unique(std::vector<fs::path>& list, std::set<std::string>& seen, const fs::path& path) {
    if (!path.empty() && seen.insert(path.string()).second) {
        list.push_back(path);
    }
}

std::vector<fs::path> unique_paths(const std::vector<fs::path>& paths) {
    std::vector<fs::path> kept;
    std::set<std::string> seen;
    for (const fs::path& path : paths) {
        add_unique(kept, seen, path);
    }
    return kept;
}

// A quoted text's content when it ends in "/<name>[-cli].<mjs|cjs|js>"
// after a slash or backslash.
bool names_entry(std::string_view content, const std::string& name) {
    const std::size_t slash = content.find_last_of("/\\");
    if (slash == std::string_view::npos) {
        return false;
    }
    const std::string_view file = content.substr(slash + 1);
    for (const char* cli : {"", "-cli"}) {
        for (const char* ext : {".mjs", ".cjs", ".js"}) {
            if (file == name + cli + ext) {
                return true;
            }
        }
    }
    return false;
}

std::vector<std::string> quoted_entries(const std::string& text, const std::string& name) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char quote = text[i];
        if (quote != '"' && quote != '\'') {
            continue;
        }
        const std::size_t end = text.find_first_of("\"'\r\n", i + 1);
        if (end == std::string::npos || text[end] != quote) {
            continue;
        }
        const std::string content = text.substr(i + 1, end - i - 1);
        if (names_entry(content, name)) {
            found.push_back(content);
            i = end;
        }
    }
    return found;
}

fs::path expand_user(const std::string& hint, const fs::path& home) {
    if (hint == "~") {
        return home;
    }
    if (hint.rfind("~/", 0) == 0) {
        return home / hint.substr(2);
    }
    return fs::path(hint);
}

}  // namespace

NodeToolset NodeToolset::from_process() {
    NodeToolset tools;
    tools.env = platform::NodeEnvironment::from_process();
    tools.search_path = platform::augmented_path(tools.env);
    tools.global_roots = platform::global_node_modules_roots(tools.env);
    return tools;
}

std::optional<fs::path> NodeToolset::which(const std::string& name) const {
    return platform::which_on(name, search_path);
}

std::vector<std::string> NodeToolset::child_environment() const {
    std::vector<std::string> environment;
    for (const auto& [name, value] : env.variables) {
        if (name != "PATH") {
            environment.push_back(name + "=" + value);
        }
    }
    environment.push_back("PATH=" + search_path);
    return environment;
}

void set_configured_pnpm_bin(const std::string& value) {
    const std::lock_guard guard(configured_lock);
    configured_value = text::trimmed(value);
}

std::string configured_pnpm_bin() {
    const std::lock_guard guard(configured_lock);
    return configured_value;
}

bool is_js_entry(const fs::path& path) {
    const std::string ext = lower(path.extension().string());
    return ext == ".js" || ext == ".cjs" || ext == ".mjs";
}

std::optional<fs::path> shim_target(const fs::path& launcher, PackageTool tool) {
    const FileBytes file = read_file_bytes(launcher, LAUNCHER_CAP_BYTES);
    if (!file.ok()) {
        return std::nullopt;
    }
    const fs::path base = launcher.parent_path();
    for (std::string entry : quoted_entries(file.bytes, package_name(tool))) {
        entry = text::trimmed(entry);
        for (const char* variable : {"%~dp0", "%dp0%", "${basedir}", "$basedir"}) {
            if (starts_with_nocase(entry, variable)) {
                entry = entry.substr(std::string_view(variable).size());
                entry.erase(0, entry.find_first_not_of("/\\"));
                break;
            }
        }
        if (entry.empty()) {
            continue;
        }
        // A Windows launcher writes its folders with backslashes.
        std::replace(entry.begin(), entry.end(), '\\', '/');
        fs::path path(entry);
        if (!path.is_absolute()) {
            path = base / path;
        }
        path = followed(path);
        if (is_file(path)) {
            return path;
        }
    }
    return std::nullopt;
}

std::vector<fs::path> js_cli_candidates(const fs::path& root, PackageTool tool) {
    const std::string name = package_name(tool);
    std::vector<fs::path> candidates;
    for (const std::string& below :
         {"node_modules/" + name + "/bin", "lib/node_modules/" + name + "/bin",
          "node_modules/" + name + "/dist", "lib/node_modules/" + name + "/dist", name + "/bin",
          name + "/dist"}) {
        for (const std::string& entry : js_cli_names(tool)) {
            candidates.push_back(root / below / entry);
        }
    }
    return candidates;
}

std::optional<fs::path> resolve_cli_hint(const fs::path& hint, PackageTool tool) {
    if (is_dir(hint)) {
        for (const std::string& name : shim_names(tool)) {
            const fs::path launcher = hint / name;
            if (!is_file(launcher)) {
                continue;
            }
            if (auto target = shim_target(launcher, tool)) {
                return target;
            }
            if (directly_runnable(launcher)) {
                return launcher;
            }
            break;
        }
        for (const fs::path& candidate : js_cli_candidates(hint, tool)) {
            if (is_file(candidate)) {
                return candidate;
            }
        }
        for (const std::string& name : js_cli_names(tool)) {
            if (is_file(hint / name)) {
                return hint / name;
            }
        }
        return std::nullopt;
    }
    if (!is_file(hint)) {
        return std::nullopt;
    }
    if (is_js_entry(hint)) {
        return hint;
    }
    if (auto target = shim_target(hint, tool)) {
        return target;
    }
    if (directly_runnable(hint)) {
        return hint;
    }
    return std::nullopt;
}

std::vector<fs::path> package_roots(const NodeToolset& tools) {
    std::vector<fs::path> roots;
    for (const char* name : {"pnpm", "npm", "node"}) {
        if (const auto found = tools.which(name)) {
            const fs::path real = followed(*found);
            for (const fs::path& path : {*found, real}) {
                roots.push_back(path);
                roots.push_back(path.parent_path());
                roots.push_back(path.parent_path().parent_path());
            }
        }
    }
    for (const fs::path& root : tools.global_roots) {
        roots.push_back(root);
    }
    for (const char* variable : {"PNPM_HOME", "NVM_SYMLINK", "NVM_HOME", "NVM_DIR", "VOLTA_HOME"}) {
        const std::string value = text::trimmed(tools.env.get(variable));
        if (value.empty()) {
            continue;
        }
        const fs::path dir(value);
        roots.push_back(dir);
        roots.push_back(dir / "bin");
        if (std::string_view(variable) != "NVM_DIR" && std::string_view(variable) != "NVM_HOME") {
            continue;
        }
        std::vector<fs::path> versions;
        std::error_code error;
        for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            if (it->path().filename().string().rfind('v', 0) == 0 && is_dir(it->path())) {
                versions.push_back(it->path());
            }
        }
        std::sort(versions.begin(), versions.end());
        roots.insert(roots.end(), versions.begin(), versions.end());
    }
    return unique_paths(roots);
}

std::optional<fs::path> find_pnpm_cli(const NodeToolset& tools) {
    const std::array<std::pair<const char*, std::string>, 2> hints = {{
        {"config.pnpm_bin", configured_pnpm_bin()},
        {"KYV_PNPM_BIN", tools.env.get("KYV_PNPM_BIN")},
    }};
    for (const auto& [source, raw] : hints) {
        const std::string hint = text::trimmed(raw);
        if (hint.empty()) {
            continue;
        }
        if (auto resolved =
                resolve_cli_hint(expand_user(hint, tools.env.home), PackageTool::Pnpm)) {
            log::info(std::string("pnpm 入口取自 ") + source + ": " + resolved->string());
            return resolved;
        }
        log::warning(std::string(source) + " 指向的 pnpm 不可用，回落到自动发现: " + hint);
    }

    std::vector<fs::path> roots;
    std::optional<fs::path> direct;
    for (const std::string& name : shim_names(PackageTool::Pnpm)) {
        const auto found = tools.which(name);
        if (!found) {
            continue;
        }
        if (is_js_entry(*found) && is_file(*found)) {
            return found;
        }
        if (auto target = shim_target(*found, PackageTool::Pnpm)) {
            return target;
        }
        const fs::path real = followed(*found);
        if (real != *found && is_js_entry(real) && is_file(real)) {
            return real;
        }
        if (is_file(*found) && !direct && directly_runnable(*found)) {
            direct = found;
        }
        for (const fs::path& path : {*found, real}) {
            roots.push_back(path.parent_path());
            roots.push_back(path.parent_path().parent_path());
        }
    }
    const std::vector<fs::path> more = package_roots(tools);
    roots.insert(roots.end(), more.begin(), more.end());
    roots = unique_paths(roots);
    for (const fs::path& root : roots) {
        for (const fs::path& candidate : js_cli_candidates(root, PackageTool::Pnpm)) {
            if (is_file(candidate)) {
                return candidate;
            }
        }
    }
    if (direct) {
        return direct;
    }
    for (const fs::path& root : roots) {
        for (const std::string& name : shim_names(PackageTool::Pnpm)) {
            const fs::path path = root / name;
            if (is_file(path) && directly_runnable(path)) {
                return path;
            }
        }
    }
    return std::nullopt;
}

std::optional<fs::path> npm_cli(const NodeToolset& tools) {
    std::vector<fs::path> roots;
    if (const auto found = tools.which("npm")) {
        const fs::path real = followed(*found);
        const std::vector<std::string> names = js_cli_names(PackageTool::Npm);
        if (std::find(names.begin(), names.end(), real.filename().string()) != names.end() &&
            is_file(real)) {
            return real;
        }
        if (auto target = shim_target(*found, PackageTool::Npm)) {
            return target;
        }
        roots.push_back(found->parent_path());
        roots.push_back(found->parent_path().parent_path());
        roots.push_back(real.parent_path());
    }
    const std::vector<fs::path> more = package_roots(tools);
    roots.insert(roots.end(), more.begin(), more.end());
    for (const fs::path& root : unique_paths(roots)) {
        for (const fs::path& candidate : js_cli_candidates(root, PackageTool::Npm)) {
            if (is_file(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

}  // namespace pet::agent_link
