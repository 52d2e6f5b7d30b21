#include "pet/agent_link/bridge_install.h"

#include <array>
#include <exception>
#include <set>
#include <system_error>
#include <utility>

#include "pet/agent_link/dependency_paths.h"
#include "pet/base/file_lock.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/base/path_checks.h"
#include "pet/base/program_assets.h"

namespace pet::agent_link {

namespace fs = std::filesystem;
using json::Json;

namespace {

constexpr const char* PROFILE_LOCK_NAME = ".kyv-pet-bridge.lock";
constexpr const char* BUSY_TEXT = "profile 正被另一个进程修改";

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const std::string& part : parts) {
        out += (out.empty() ? "" : separator) + part;
    }
    return out;
}

// The last `count` characters (code points) of UTF-8 text.
std::string last_chars(const std::string& text, std::size_t count) {
    std::size_t at = text.size();
    for (std::size_t seen = 0; at > 0 && seen < count;) {
        --at;
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            ++seen;
        }
    }
    return text.substr(at);
}

fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    return error ? path : real;
}

std::optional<std::array<long long, 4>> plugin_version(const fs::path& dir) {
    const JsonDictRead read = read_json_object(dir / "package.json");
    const Json* version = read.ok() ? json::member(*read.data, "version") : nullptr;
    if (version == nullptr || !version->is_string()) {
        return std::nullopt;
    }
    return version_numbers(version->get<std::string>());
}

// Held while one profile is worked on; a run may take the whole bound, so
// a waiter allows for two.
FileLock lock_profile(const fs::path& profile, double run_limit_s) {
    return FileLock::acquire(profile / PROFILE_LOCK_NAME, 2 * run_limit_s + 30, 0.1);
}

}  // namespace

std::optional<fs::path> bundled_plugin_dir() {
    for (const fs::path& dir : {program_data_folder("integrations") / "kyv-pet-bridge",
                                program_source_root() / "integrations" / "kyv-pet-bridge"}) {
        if (is_file(dir / "package.json")) {
            return dir;
        }
    }
    return std::nullopt;
}

BridgeSetup BridgeSetup::from_process() {
    BridgeSetup setup;
    setup.profile_home = kyv_profile_home();
    setup.plugin_dir = bundled_plugin_dir();
    setup.tools = NodeToolset::from_process();
    return setup;
}

KyvBridgeInstaller::KyvBridgeInstaller(BridgeSetup setup)
    : setup_(std::move(setup)), profiles_(setup_.profile_home, setup_.write_file) {}

std::vector<StaleLink> KyvBridgeInstaller::bridge_link_stale() const {
    if (!setup_.plugin_dir) {
        return {};
    }
    const fs::path shipped = resolved(*setup_.plugin_dir);
    const auto shipped_version = plugin_version(shipped);
    std::vector<StaleLink> stale;
    for (const fs::path& profile : profiles_.real_profiles()) {
        const auto manifest = profiles_.read_manifest(profile);
        if (!manifest || !manifest_has_plugin(*manifest)) {
            continue;
        }
        const Json& spec = manifest->at("dependencies").at(KYV_PLUGIN_NAME);
        if (!spec.is_string()) {
            continue;
        }
        const auto linked = path_spec_target(spec.get<std::string>(), profile);
        if (!linked) {
            continue;
        }
        bool is_stale = !is_dir(*linked);
        if (!is_stale && *linked != shipped) {
            const auto linked_version = plugin_version(*linked);
            is_stale = !shipped_version || !linked_version || *linked_version < *shipped_version;
        }
        if (is_stale) {
            stale.push_back({profile.filename().string(), spec.get<std::string>()});
        }
    }
    return stale;
}

std::vector<std::string> KyvBridgeInstaller::refresh_stale_bridge_links() const {
    if (!setup_.plugin_dir) {
        return {};
    }
    std::set<std::string> stale;
    for (const StaleLink& link : bridge_link_stale()) {
        stale.insert(link.profile);
    }
    if (stale.empty()) {
        return {};
    }
    // The self-check never downloads pnpm: nobody asked for it.
    const PnpmRunner runner(setup_.tools, {}, setup_.run_limit_s);
    const std::string plugin = resolved(*setup_.plugin_dir).string();
    std::vector<std::string> refreshed;
    for (const fs::path& profile : profiles_.real_profiles()) {
        const std::string name = profile.filename().string();
        if (stale.count(name) == 0) {
            continue;
        }
        const FileLock lock = lock_profile(profile, setup_.run_limit_s);
        if (!lock.held()) {
            log::warning("桥接 link 刷新失败 " + name + ": " + BUSY_TEXT);
            continue;
        }
        const PnpmResult run = runner.run_repairing_specs(profiles_, profile, {"add", plugin});
        if (run.exit_code != 0) {
            log::warning("桥接 link 刷新失败 " + name + ": " + last_chars(run.output, 200));
            continue;
        }
        if (!run.repairs.empty()) {
            log::info("桥接 link 刷新前修正依赖路径 " + name + ": " + joined(run.repairs, "；"));
        }
        if (auto manifest = profiles_.read_manifest(profile)) {
            try {
                profiles_.set_bundle(*manifest, profile, true);
            } catch (const std::exception& error) {
                log::error(std::string("桥接 bundles 写入失败: ") + error.what());
            }
        }
        refreshed.push_back(name);
    }
    return refreshed;
}

BridgeInstallResult KyvBridgeInstaller::install_bridge() const {
    if (!setup_.plugin_dir) {
        return {false, "找不到内置桥接插件（integrations/kyv-pet-bridge）"};
    }
    const PnpmRunner runner(setup_.tools, setup_.confirm_pnpm_download, setup_.run_limit_s);
    const bool has_node = setup_.tools.which("node").has_value();
    const bool has_pnpm = runner.pnpm_command().has_value();
    if (!has_node && !has_pnpm) {
        return {false, "找不到 node，请先安装 Node.js（需包含 npm）"};
    }
    if (!has_pnpm) {
        return {false, PNPM_MISSING_HINT};
    }
    std::vector<fs::path> profiles = profiles_.real_profiles();
    if (profiles.empty()) {
        if (!profiles_.ensure_profile(profiles_.profiles_dir() / "web")) {
            return {
                false,
                "没有可用的 kyv profile（~/.kyv/profiles 下无 package.json），且自动补齐默认 web "
                "profile 失败"};
        }
        profiles = profiles_.real_profiles();
        if (profiles.empty()) {
            return {false, "补齐默认 web profile 后仍未识别到 kyv profile"};
        }
    }
    const std::string plugin = resolved(*setup_.plugin_dir).string();
    std::vector<std::string> failures;
    std::vector<std::string> installed;
    std::vector<std::string> repairs;
    for (const fs::path& profile : profiles) {
        const std::string name = profile.filename().string();
        const FileLock lock = lock_profile(profile, setup_.run_limit_s);
        if (!lock.held()) {
            failures.push_back(name + ": " + BUSY_TEXT);
            continue;
        }
        const auto manifest = profiles_.read_manifest(profile);
        if (!manifest) {
            failures.push_back(name + ": package.json 读取失败");
            continue;
        }
        const bool listed = manifest_has_plugin(*manifest);
        const PnpmResult run = runner.run_repairing_specs(profiles_, profile, {"add", plugin});
        if (run.exit_code != 0) {
            const auto reread = profiles_.read_manifest(profile);
            failures.push_back(name + (listed ? ": pnpm refresh 失败 " : ": pnpm add 失败 ") +
                               last_chars(run.output, 150) +
                               dependency_spec_hint(profile, reread ? *reread : *manifest));
            continue;
        }
        if (!run.repairs.empty()) {
            repairs.push_back(name + ": " + joined(run.repairs, "；"));
        }
        auto reread = profiles_.read_manifest(profile);
        if (!reread) {
            failures.push_back(name + (listed ? ": 刷新后 package.json 读取失败"
                                              : ": 安装后 package.json 读取失败"));
            continue;
        }
        try {
            profiles_.set_bundle(*reread, profile, true);
        } catch (const std::exception& error) {
            failures.push_back(name + ": bundles 写入失败 " + error.what());
            continue;
        }
        installed.push_back(name);
    }
    if (!failures.empty()) {
        return {false, "部分实例安装失败（已装成功的保持不动）——" + joined(failures, "；")};
    }
    std::string message = "桥接插件已安装到 " + std::to_string(installed.size()) +
                          " 个 kyv 实例（" + joined(installed, ", ") + "）";
    if (!repairs.empty()) {
        message += "；已自动修正失效的依赖路径（原文件备份为 package.json.bak-*）：" +
                   joined(repairs, "；");
    }
    return {true, message};
}

bool KyvBridgeInstaller::uninstall_bridge() const {
    // The uninstaller runs unattended: it never downloads pnpm.
    const PnpmRunner runner(setup_.tools, {}, setup_.run_limit_s);
    const bool has_pnpm = runner.pnpm_command().has_value();
    bool ok = true;
    for (const fs::path& profile : profiles_.real_profiles()) {
        const std::string name = profile.filename().string();
        auto manifest = profiles_.read_manifest(profile);
        if (!manifest || !manifest_has_plugin(*manifest)) {
            continue;
        }
        const FileLock lock = lock_profile(profile, setup_.run_limit_s);
        if (!lock.held()) {
            log::warning("卸载 KYV 桥接插件失败(" + name + "): " + BUSY_TEXT);
            ok = false;
            continue;
        }
        manifest = profiles_.read_manifest(profile);
        if (!manifest || !manifest_has_plugin(*manifest)) {
            continue;
        }
        if (has_pnpm) {
            const PnpmResult run = runner.run(profile, {"remove", KYV_PLUGIN_NAME});
            if (run.exit_code != 0) {
                log::warning("卸载 KYV 桥接插件失败(" + name + "): " + last_chars(run.output, 150));
                ok = false;
                continue;
            }
            manifest = profiles_.read_manifest(profile);
            if (!manifest) {
                log::warning("卸载 KYV 桥接插件失败(" + name + "): 卸载后 package.json 读取失败");
                ok = false;
                continue;
            }
        } else {
            manifest = profiles_.uninstall_without_pnpm(profile, std::move(*manifest));
            if (!manifest) {
                log::warning("卸载 KYV 桥接插件失败(" + name + "): package.json 手改失败");
                ok = false;
                continue;
            }
            profiles_.remove_linked_plugin_dir(profile);
        }
        try {
            profiles_.set_bundle(*manifest, profile, false);
        } catch (const std::exception& error) {
            log::warning("卸载 KYV 桥接插件失败(" + name + "): bundles 清理失败 " + error.what());
            ok = false;
        }
    }
    return ok;
}

bool uninstall_bridge_for_cleanup() {
    return KyvBridgeInstaller(BridgeSetup::from_process()).uninstall_bridge();
}

BridgeLinkSelfCheck::BridgeLinkSelfCheck(MakeInstaller make) : make_(std::move(make)) {
    if (!make_) {
        make_ = [] { return KyvBridgeInstaller(BridgeSetup::from_process()); };
    }
}

bool BridgeLinkSelfCheck::schedule() {
    if (started_) {
        return false;
    }
    started_ = true;
    try {
        thread_.start([make = make_] {
            try {
                const std::vector<std::string> refreshed = make().refresh_stale_bridge_links();
                if (!refreshed.empty()) {
                    log::info("桥接 link 已刷新为当前构建: " + joined(refreshed, ", "));
                }
            } catch (const std::exception& error) {
                log::error(std::string("桥接 link 自检失败: ") + error.what());
            }
        });
    } catch (const std::exception& error) {
        log::error(std::string("桥接 link 自检启动失败: ") + error.what());
        return false;
    }
    return true;
}

bool BridgeLinkSelfCheck::join_for(double seconds) {
    return !started_ || thread_.join_for(seconds);
}

}  // namespace pet::agent_link
