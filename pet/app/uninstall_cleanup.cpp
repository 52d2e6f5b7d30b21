#include "pet/app/uninstall_cleanup.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "pet/app/agent_link_cleanup.h"
#include "pet/app/autostart.h"
#include "pet/app/command_line.h"
#include "pet/base/logging.h"
#include "pet/config/config.h"

namespace pet::app {
namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) {
            out += separator;
        }
        out += part;
    }
    return out;
}

std::string outcome_text(StepOutcome outcome) {
    switch (outcome) {
        case StepOutcome::Done:
            return "ok";
        case StepOutcome::Skipped:
            return "skipped（其他实例仍在使用，保留）";
        case StepOutcome::Failed:
            break;
    }
    return "failed";
}

// The error's kind and message, as the installer's log shows them.
std::string error_text(const std::exception& error) {
    std::string kind = "error";
    if (dynamic_cast<const fs::filesystem_error*>(&error) != nullptr) {
        kind = "filesystem_error";
    } else if (dynamic_cast<const std::invalid_argument*>(&error) != nullptr) {
        kind = "invalid_argument";
    } else if (dynamic_cast<const std::system_error*>(&error) != nullptr) {
        kind = "system_error";
    } else if (dynamic_cast<const std::runtime_error*>(&error) != nullptr) {
        kind = "runtime_error";
    }
    return kind + ": " + error.what();
}

StepOutcome outcome_of(bool done) {
    return done ? StepOutcome::Done : StepOutcome::Failed;
}

std::string local_time_text(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

void append_record(const fs::path& dir, const std::vector<std::string>& lines,
                   const UninstallDeps& deps, int exit_code) {
    std::error_code error;
    fs::create_directories(dir, error);
    std::ofstream out(dir / UNINSTALL_RESULT_LOG_NAME, std::ios::binary | std::ios::app);
    if (!out) {
        return;
    }
    out << "[" << local_time_text(deps.now()) << "] pid=" << deps.pid << " exit=" << exit_code
        << "\n";
    for (const std::string& line : lines) {
        out << line << "\n";
    }
}

}  // namespace

std::vector<std::string> UninstallResult::failed_steps() const {
    std::vector<std::string> names;
    for (const UninstallStep& step : steps) {
        if (step.outcome == StepOutcome::Failed) {
            names.push_back(step.name);
        }
    }
    return names;
}

int UninstallResult::exit_code() const {
    return error || !failed_steps().empty() ? 1 : 0;
}

UninstallResult run_uninstall_steps(const ConfigView& config, const UninstallDeps& deps) {
    UninstallResult result;
    try {
        result.steps.push_back({"autostart", outcome_of(deps.disable_autostart())});
        const auto agent_step = [&](const char* name, std::string_view key, auto uninstall) {
            if (deps.agents->other_instances_use_agent(config, key)) {
                result.steps.push_back({name, StepOutcome::Skipped});
            } else {
                result.steps.push_back({name, outcome_of(uninstall())});
            }
        };
        agent_step("claude_hooks", "claude", [&] { return deps.agents->uninstall_hooks(); });
        agent_step("kyv_bridge", "kyv", [&] { return deps.agents->uninstall_bridge(); });
    } catch (const std::exception& error) {
        result.steps.clear();
        result.error = error_text(error);
    }
    return result;
}

std::vector<std::string> uninstall_result_lines(const UninstallResult& result) {
    std::vector<std::string> lines{"kyv-pet 卸载清理结果："};
    if (result.error) {
        lines.push_back("  清理执行失败：" + *result.error);
    }
    for (const UninstallStep& step : result.steps) {
        lines.push_back("  " + step.name + " = " + outcome_text(step.outcome));
    }
    const auto failed = result.failed_steps();
    if (result.error) {
        lines.push_back("  结论：清理异常，见上面错误");
    } else if (!failed.empty()) {
        lines.push_back("  结论：有步骤失败（" + joined(failed, "、") + "）");
    } else {
        lines.push_back("  结论：全部完成");
    }
    return lines;
}

int uninstall_cleanup_main(const UninstallDeps& deps) {
    std::shared_ptr<ConfigView> config;
    try {
        config = deps.load_config();
    } catch (const std::exception& error) {
        UninstallResult unread;
        unread.error = "配置不可读：" + error_text(error);
        for (const std::string& line : uninstall_result_lines(unread)) {
            deps.print(line);
        }
        log::error("卸载清理无法读取配置：" + error_text(error));
        return 1;
    }
    const UninstallResult result = run_uninstall_steps(*config, deps);
    const auto lines = uninstall_result_lines(result);
    for (const std::string& line : lines) {
        deps.print(line);
    }
    const auto failed = result.failed_steps();
    if (result.error) {
        log::error("卸载清理异常：" + *result.error);
    } else if (!failed.empty()) {
        log::warning("卸载清理有步骤失败：" + joined(failed, "、"));
    } else {
        std::string summary;
        for (const UninstallStep& step : result.steps) {
            summary += (summary.empty() ? "" : ", ") + step.name + "=" + outcome_text(step.outcome);
        }
        log::info("卸载清理完成：" + summary);
    }
    append_record(config->dir(), lines, deps, result.exit_code());
    return result.exit_code();
}

UninstallDeps program_uninstall_deps() {
    UninstallDeps deps;
    deps.load_config = []() -> std::shared_ptr<ConfigView> {
        const char* raw = std::getenv("KYV_PET_INSTANCE");
        // The identity names a file of the data folder: a value from the
        // environment is held to the same rule as --instance.
        const auto identity =
            check_instance_identity(raw != nullptr ? raw : "", "KYV_PET_INSTANCE");
        if (!identity.ok()) {
            throw std::invalid_argument(identity.error);
        }
        return std::make_shared<Config>(std::nullopt, *identity.value);
    };
    deps.disable_autostart = [] { return make_program_autostart()->disable(); };
    deps.agents = std::make_shared<AgentLinkCleanup>();
    deps.print = [](const std::string& line) {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    };
    deps.now = [] { return std::time(nullptr); };
    deps.pid = ::getpid();
    return deps;
}

}  // namespace pet::app
