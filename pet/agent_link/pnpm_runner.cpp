#include "pet/agent_link/pnpm_runner.h"

#include <utility>

#include <QtCore/QString>

#include "pet/agent_link/dependency_paths.h"
#include "pet/agent_link/host_profiles.h"
#include "pet/base/logging.h"
#include "pet/platform/tool_run.h"

namespace pet::agent_link {

namespace fs = std::filesystem;

const char* const PNPM_MISSING_HINT =
    "需要 pnpm，自动安装失败。可手动运行 npm install -g pnpm，或在配置里设置 "
    "pnpm_bin（也可用环境变量 "
    "KYV_PNPM_BIN）指定 pnpm 的可执行文件 / 目录 / JS 入口路径";
const char* const NODE_MISSING_TEXT = "找不到 node，请先安装 Node.js";
const char* const PNPM_DOWNLOAD_QUESTION =
    "没有找到 pnpm。安装桥接插件需要它：要用 npm 从网络下载 pnpm 并全局安装（npm install -g "
    "pnpm）吗？";

namespace {

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const std::string& part : parts) {
        out += (out.empty() ? "" : separator) + part;
    }
    return out;
}

// Package managers print in the user's locale; a byte that is not UTF-8
// becomes U+FFFD rather than breaking the texts built from it.
std::string as_utf8(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

}  // namespace

PnpmRunner::PnpmRunner(NodeToolset tools, ConfirmDownload confirm_download, double limit_s)
    : tools_(std::move(tools)), confirm_download_(std::move(confirm_download)), limit_s_(limit_s) {}

std::optional<fs::path> PnpmRunner::pnpm_cli() const {
    if (auto found = find_pnpm_cli(tools_)) {
        return found;
    }
    if (download_asked_ || !confirm_download_) {
        return std::nullopt;
    }
    const auto node = tools_.which("node");
    const auto npm = npm_cli(tools_);
    if (!node || !npm) {
        return std::nullopt;
    }
    download_asked_ = true;
    if (!confirm_download_()) {
        return std::nullopt;
    }
    std::string why_not;
    const auto installed =
        platform::run_tool({node->string(), npm->string(), "install", "-g", "pnpm"},
                           tools_.child_environment(), {}, limit_s_, &why_not);
    if (!installed || installed->exit_code != 0) {
        log::warning("npm 安装 pnpm 失败: " +
                     (installed ? as_utf8(installed->out + installed->err) : why_not));
        return std::nullopt;
    }
    return find_pnpm_cli(tools_);
}

std::optional<std::vector<std::string>> PnpmRunner::pnpm_command() const {
    const auto cli = pnpm_cli();
    if (!cli) {
        return std::nullopt;
    }
    if (is_js_entry(*cli)) {
        const auto node = tools_.which("node");
        if (!node) {
            return std::nullopt;
        }
        return std::vector<std::string>{node->string(), cli->string()};
    }
    return std::vector<std::string>{cli->string()};
}

PnpmResult PnpmRunner::run(const fs::path& profile,
                           const std::vector<std::string>& arguments) const {
    auto command = pnpm_command();
    if (!command) {
        return {MISSING_TOOL_EXIT_CODE,
                tools_.which("node") ? PNPM_MISSING_HINT : NODE_MISSING_TEXT,
                {}};
    }
    command->insert(command->end(), arguments.begin(), arguments.end());
    std::string why_not;
    const auto output =
        platform::run_tool(*command, tools_.child_environment(), profile, limit_s_, &why_not);
    if (!output) {
        return {-1, why_not, {}};
    }
    return {output->exit_code, as_utf8(output->out + output->err), {}};
}

PnpmResult PnpmRunner::run_repairing_specs(const HostProfiles& profiles, const fs::path& profile,
                                           const std::vector<std::string>& arguments) const {
    PnpmResult first = run(profile, arguments);
    if (first.exit_code == 0) {
        return first;
    }
    const auto manifest = profiles.read_manifest(profile);
    if (!manifest) {
        return first;
    }
    std::vector<std::string> repairs =
        repair_missing_dependency_paths(profiles, profile, *manifest);
    if (repairs.empty()) {
        return first;
    }
    log::warning("依赖路径已按探测结果修正并重试 pnpm " + joined(arguments, " ") + ": " +
                 joined(repairs, "；"));
    PnpmResult second = run(profile, arguments);
    second.repairs = std::move(repairs);
    return second;
}

}  // namespace pet::agent_link
