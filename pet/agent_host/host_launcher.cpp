#include "pet/agent_host/host_launcher.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "pet/agent_host/host_identity.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/base/named_thread.h"
#include "pet/platform/process_spawner.h"
#include "pet/platform/tcp_listeners.h"
#include "pet/platform/tool_run.h"

namespace pet::agent_host {

namespace fs = std::filesystem;

namespace {

constexpr const char* PACKAGE_ENTRY = "@quorvel/kyv/lib/bin.js";
constexpr const char* PACKAGE_NAME = "@quorvel/kyv";
constexpr double WATCHER_JOIN_S = 2.0;

// Two launches at once would both find the port free and both start a
// service on it; the second now waits and then finds the first's.
std::mutex& launch_lock() {
    static std::mutex lock;
    return lock;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

int port_from_text(const std::string& text) {
    const std::string value = trimmed(text);
    if (value.empty() || value.size() > 9) {
        return FALLBACK_PORT;
    }
    std::size_t at = value[0] == '+' || value[0] == '-' ? 1 : 0;
    if (at == value.size() || value.find_first_not_of("0123456789", at) != std::string::npos) {
        return FALLBACK_PORT;
    }
    return std::stoi(value);
}

LaunchTarget resolve_launch_target(const std::string& target) {
    std::string word = trimmed(target);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word == "web") {
        return LaunchTarget::web;
    }
    if (word == "desktop") {
        return LaunchTarget::desktop;
    }
    return LaunchTarget::service;
}

std::string status_word(LaunchStatus status) {
    switch (status) {
        case LaunchStatus::already:
            return "already";
        case LaunchStatus::started:
            return "started";
        case LaunchStatus::aborted:
            return "aborted";
        case LaunchStatus::not_found:
            return "not-found";
        case LaunchStatus::unsupported:
            return "unsupported";
        case LaunchStatus::error:
            break;
    }
    return "error";
}

std::string status_word(StopStatus status) {
    switch (status) {
        case StopStatus::stopped:
            return "stopped";
        case StopStatus::not_running:
            return "not-running";
        case StopStatus::not_ours:
            return "not-ours";
        case StopStatus::error:
            break;
    }
    return "error";
}

std::string service_address(int port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

HostLauncher::HostLauncher(HostLauncherSetup setup)
    : setup_(std::move(setup)), closing_(std::make_shared<std::atomic<bool>>(false)) {}

HostLauncher::~HostLauncher() {
    *closing_ = true;
    join_watchers(WATCHER_JOIN_S);
}

bool HostLauncher::is_running(int port) const {
    return platform::loopback_port_answers(port, setup_.timings.port_check);
}

std::vector<int> HostLauncher::candidate_ports() const {
    std::vector<int> ports = {setup_.port};
    if (setup_.port != USUAL_HOST_PORT) {
        ports.push_back(USUAL_HOST_PORT);
    }
    return ports;
}

std::vector<std::string> HostLauncher::child_environment(const std::string& search_path) const {
    std::vector<std::string> environment;
    for (const auto& [name, value] : setup_.environment.variables) {
        if (name != "PATH") {
            environment.push_back(name + "=" + value);
        }
    }
    // The tools are scripts that find their interpreter through the
    // child's own search path.
    environment.push_back("PATH=" + search_path);
    return environment;
}

std::vector<fs::path> HostLauncher::npm_global_roots(const std::string& search_path) {
    std::vector<fs::path> roots = static_node_modules_roots(setup_.environment);
    for (fs::path& root : global_node_modules_roots(setup_.environment)) {
        roots.push_back(std::move(root));
    }
    if (const auto npm = platform::which_on("npm", search_path)) {
        const auto output =
            platform::run_tool({npm->string(), "root", "-g"}, child_environment(search_path), {},
                               setup_.timings.npm_root);
        if (output && output->exit_code == 0 && !trimmed(output->out).empty()) {
            roots.emplace_back(trimmed(output->out));
        }
    }
    std::vector<fs::path> unique;
    for (fs::path& root : roots) {
        if (std::find(unique.begin(), unique.end(), root) == unique.end()) {
            unique.push_back(std::move(root));
        }
    }
    return unique;
}

std::optional<std::vector<std::string>> HostLauncher::find_base_command(
    const std::string& search_path, bool allow_package_runner) {
    if (const auto kyv = platform::which_on("kyv", search_path)) {
        return std::vector<std::string>{kyv->string()};
    }
    const std::optional<fs::path> node = platform::which_on("node", search_path);
    for (const fs::path& root : npm_global_roots(search_path)) {
        const fs::path entry = root / PACKAGE_ENTRY;
        if (is_file(entry)) {
            // The entry script carries its own interpreter line.
            return node ? std::vector<std::string>{node->string(), entry.string()}
                        : std::vector<std::string>{entry.string()};
        }
    }
    if (!allow_package_runner) {
        return std::nullopt;
    }
    if (const auto npx = platform::which_on("npx", search_path)) {
        return std::vector<std::string>{npx->string(), "--yes", PACKAGE_NAME};
    }
    if (node && is_file(node->parent_path() / "npx")) {
        return std::vector<std::string>{(node->parent_path() / "npx").string(), "--yes",
                                        PACKAGE_NAME};
    }
    return std::nullopt;
}

std::optional<std::string> HostLauncher::tool_version(const std::vector<std::string>& base) {
    std::vector<std::string> argv = base;
    argv.push_back("--version");
    const std::string search_path = augmented_path(setup_.environment);
    const auto output = platform::run_tool(argv, child_environment(search_path),
                                           setup_.environment.home, setup_.timings.version_query);
    if (!output) {
        return std::nullopt;
    }
    std::string text = trimmed(output->out);
    if (text.empty()) {
        text = trimmed(output->err);
    }
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

std::optional<bool> HostLauncher::probe_no_open(const std::vector<std::string>& base) {
    std::vector<std::string> argv = base;
    argv.insert(argv.end(), {"web", "--help"});
    const std::string search_path = augmented_path(setup_.environment);
    const auto output = platform::run_tool(argv, child_environment(search_path),
                                           setup_.environment.home, setup_.timings.help_probe);
    if (!output) {
        return std::nullopt;
    }
    return output->out.find("--no-open") != std::string::npos ||
           output->err.find("--no-open") != std::string::npos;
}

std::optional<bool> HostLauncher::cached_no_open(const std::vector<std::string>& base,
                                                 const std::optional<std::string>& version) {
    if (setup_.probe_cache_file.empty()) {
        return std::nullopt;
    }
    const JsonDictRead read = read_json_object(setup_.probe_cache_file);
    if (!read.ok()) {
        return std::nullopt;
    }
    const json::Json& data = *read.data;
    const auto cmd = data.find("cmd");
    const auto stored_version = data.find("version");
    const auto no_open = data.find("no_open");
    if (cmd == data.end() || !cmd->is_array() || no_open == data.end() || !no_open->is_boolean()) {
        return std::nullopt;
    }
    std::vector<std::string> stored;
    for (const json::Json& part : *cmd) {
        if (!part.is_string()) {
            return std::nullopt;
        }
        stored.push_back(part.get<std::string>());
    }
    if (stored != base) {
        return std::nullopt;
    }
    if (version && (stored_version == data.end() || !stored_version->is_string() ||
                    stored_version->get<std::string>() != *version)) {
        return std::nullopt;
    }
    return no_open->get<bool>();
}

void HostLauncher::write_probe_cache(const std::vector<std::string>& base,
                                     const std::string& version, bool no_open) {
    if (setup_.probe_cache_file.empty()) {
        return;
    }
    json::Json data = json::Json::object();
    data["cmd"] = base;
    data["version"] = version;
    data["no_open"] = no_open;
    try {
        // Whole or not at all: a second pet process may read it meanwhile.
        atomic_write_json(setup_.probe_cache_file, data);
    } catch (const std::exception& error) {
        log::debug(std::string("写入 kyv 探测缓存失败: ") + error.what());
    }
}

bool HostLauncher::supports_no_open(const std::vector<std::string>& base) {
    {
        std::lock_guard guard(no_open_lock_);
        if (const auto hit = no_open_cache_.find(base); hit != no_open_cache_.end()) {
            return hit->second;
        }
    }
    const std::optional<std::string> version = tool_version(base);
    std::optional<bool> answer = version ? cached_no_open(base, version) : std::nullopt;
    if (!answer) {
        answer = probe_no_open(base);
        if (answer && version) {
            write_probe_cache(base, *version, *answer);
        } else if (!answer) {
            // A probe without an answer is not the answer "no": an older
            // version's entry is the better guess.
            answer = cached_no_open(base, std::nullopt).value_or(false);
        }
    }
    std::lock_guard guard(no_open_lock_);
    no_open_cache_[base] = *answer;
    return *answer;
}

void HostLauncher::watch_readiness(int port) {
    auto watcher = std::make_unique<NamedThread>("pet-harness-ready");
    const auto closing = closing_;
    const HostTimings timings = setup_.timings;
    const auto open_browser = setup_.open_browser;
    watcher->start([closing, timings, open_browser, port] {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(timings.ready));
        while (!*closing && std::chrono::steady_clock::now() < deadline) {
            if (platform::loopback_port_answers(port, timings.port_check)) {
                if (open_browser) {
                    open_browser(service_address(port));
                }
                return;
            }
            // Short steps, so that a closing launcher is not held up.
            const auto pause_end = std::chrono::steady_clock::now() +
                                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double>(timings.ready_poll));
            while (!*closing && std::chrono::steady_clock::now() < pause_end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    });
    std::lock_guard guard(watchers_lock_);
    std::erase_if(watchers_, [](const auto& w) { return !w->alive(); });
    watchers_.push_back(std::move(watcher));
}

bool HostLauncher::join_watchers(double seconds) {
    std::vector<NamedThread*> watchers;
    {
        std::lock_guard guard(watchers_lock_);
        for (const auto& watcher : watchers_) {
            watchers.push_back(watcher.get());
        }
    }
    bool all = true;
    for (NamedThread* watcher : watchers) {
        all = watcher->join_for(seconds) && all;
    }
    return all;
}

LaunchResult HostLauncher::launch(const LaunchRequest& request) {
    const LaunchTarget target = resolve_launch_target(request.target);
    if (target == LaunchTarget::desktop) {
        log::warning("本平台不支持自动拉起 Lorvane 桌面端（仅 Windows），未拉起");
        return {LaunchStatus::unsupported, "desktop"};
    }
    const bool open_browser = request.open_browser && target == LaunchTarget::web;
    std::lock_guard serial(launch_lock());
    for (const int candidate : candidate_ports()) {
        if (!is_running(candidate)) {
            continue;
        }
        // A foreign listener is never reused: 3080 is a common development
        // port, and its page is no place to send the user.
        const std::optional<long long> foreign = foreign_listener(candidate);
        if (!foreign) {
            if (open_browser && setup_.open_browser) {
                setup_.open_browser(service_address(candidate));
            }
            return {LaunchStatus::already, service_address(candidate)};
        }
        if (candidate == setup_.port) {
            return {LaunchStatus::error, "端口 " + std::to_string(candidate) + " 被 PID " +
                                             std::to_string(*foreign) +
                                             " 占用，它不是 kyv web 服务"};
        }
    }
    const std::string address = service_address(setup_.port);
    const std::string search_path = augmented_path(setup_.environment);
    const auto base = find_base_command(search_path, request.allow_package_runner);
    if (!base) {
        if (!request.allow_package_runner) {
            log::info("未找到已安装的 kyv（自动拉起不经 npx 下载运行），未拉起");
        }
        return {LaunchStatus::not_found, address};
    }
    const bool no_open = supports_no_open(*base);
    if (request.cancelled && request.cancelled()) {
        return {LaunchStatus::aborted, address};
    }
    std::vector<std::string> command = *base;
    command.insert(command.end(),
                   {"web", "--host", "127.0.0.1", "--port", std::to_string(setup_.port)});
    if (no_open) {
        command.push_back("--no-open");
    }
    reap_children();
    platform::SpawnOptions options;
    options.capture_stdout = false;
    options.capture_stderr = false;
    options.working_directory = setup_.environment.home.string();
    options.environment = child_environment(search_path);
    options.detached = true;
    std::shared_ptr<platform::SpawnedProcess> child;
    try {
        child = platform::spawn_process(command, options);
    } catch (const platform::SpawnError& error) {
        return {LaunchStatus::error, error.what()};
    }
    {
        std::lock_guard guard(ownership_);
        children_.push_back(child);
        self_launched_.push_back(child->pid());
        kinds_[child->pid()] = Kind::web;
    }
    log::info("已拉起 kyv web：PID " + std::to_string(child->pid()));
    if (no_open && open_browser) {
        watch_readiness(setup_.port);
    }
    return {LaunchStatus::started, address};
}

}  // namespace pet::agent_host
