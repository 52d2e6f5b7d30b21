#include "pet/desktop/memory_trim.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <typeinfo>

#include <unistd.h>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/base/named_thread.h"
#include "pet/base/text_chars.h"
#include "pet/platform/process_table.h"

namespace pet::desktop {
namespace {

constexpr std::array<std::string_view, 15> SYSTEM_CRITICAL_NAMES = {
    "secure system", "memory compression",
    "dwm",           "idle",
    "smss",          "csrss",
    "lsass",         "nissrv",
    "system",        "msmpeng",
    "wininit",       "registry",
    "services",      "winlogon",
    "fontdrvhost"};

constexpr double BYTES_PER_MB = 1024.0 * 1024.0;

std::string folded(std::string_view name) {
    std::string out = text::trimmed(std::string(name));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (out.ends_with(".exe")) {
        out.resize(out.size() - 4);
    }
    return out;
}

TrimDecision skip(const ProcessInfo& entry, TrimReason reason) {
    return {entry.pid, entry.name, entry.working_set_bytes, TrimAction::Skip, reason};
}

// A process whose details may be read but that no one outside can trim.
class ProcTrimApi final : public ProcessTrimApi {
  public:
    bool supported() const override { return false; }
    std::vector<long long> list_pids() override {
        table_ = platform::list_processes();
        std::vector<long long> pids;
        for (const auto& entry : table_) {
            pids.push_back(entry.pid);
        }
        return pids;
    }
    std::intptr_t open_process(long long pid) override {
        return find(pid) != nullptr ? std::intptr_t(pid) : 0;
    }
    void close_handle(std::intptr_t) override {}
    std::string image_name(std::intptr_t handle) override {
        const auto* entry = find(handle);
        return entry != nullptr ? entry->name : std::string();
    }
    std::int64_t working_set_bytes(std::intptr_t handle) override {
        const auto* entry = find(handle);
        return entry != nullptr ? entry->resident_bytes : -1;
    }
    bool empty_working_set(std::intptr_t) override { return false; }
    std::optional<long long> foreground_pid() override { return std::nullopt; }
    std::set<long long> own_child_pids(long long own_pid) override {
        return platform::descendants_of(platform::list_processes(), own_pid);
    }

  private:
    const platform::ProcessEntry* find(long long pid) const {
        for (const auto& entry : table_) {
            if (entry.pid == pid) {
                return &entry;
            }
        }
        return nullptr;
    }
    std::vector<platform::ProcessEntry> table_;
};

}  // namespace

std::string_view reason_name(TrimReason reason) {
    switch (reason) {
        case TrimReason::Self:
            return "self";
        case TrimReason::SystemCritical:
            return "system-critical";
        case TrimReason::OwnChild:
            return "own-child";
        case TrimReason::Foreground:
            return "foreground";
        case TrimReason::NameFailed:
            return "name-failed";
        case TrimReason::TooSmall:
            return "too-small";
        case TrimReason::Ok:
            return "ok";
        case TrimReason::OpenFailed:
            return "open-failed";
        case TrimReason::QueryFailed:
            return "query-failed";
        case TrimReason::TrimFailed:
            return "trim-failed";
    }
    return "ok";
}

bool is_supported() {
    return make_system_trim_api()->supported();
}

std::string TrimReport::text() const {
    if (!supported) {
        return "回收内存只支持 Windows 系统";
    }
    if (!error.empty()) {
        return "回收内存失败：" + error;
    }
    return "已回收：" + std::to_string(trimmed.size()) + " 个进程，跳过 " +
           std::to_string(skipped.size()) + "，无权限 " + std::to_string(failed.size());
}

bool is_system_critical_name(std::string_view name) {
    const std::string key = folded(name);
    return std::find(SYSTEM_CRITICAL_NAMES.begin(), SYSTEM_CRITICAL_NAMES.end(), key) !=
           SYSTEM_CRITICAL_NAMES.end();
}

double normalize_min_size_mb(const json::Json& value) {
    return config::float_or_default(value, DEFAULT_MIN_SIZE_MB, 0.0, MIN_SIZE_MB_MAX);
}

TrimDecision decide_target(const ProcessInfo& entry, long long own_pid,
                           std::optional<long long> foreground_pid, double min_size_mb,
                           bool skip_foreground) {
    if (entry.pid == own_pid) {
        return skip(entry, TrimReason::Self);
    }
    if (entry.pid <= 4) {
        return skip(entry, TrimReason::SystemCritical);
    }
    if (entry.is_own_child) {
        return skip(entry, TrimReason::OwnChild);
    }
    if (skip_foreground && foreground_pid && *foreground_pid == entry.pid) {
        return skip(entry, TrimReason::Foreground);
    }
    if (is_system_critical_name(entry.name)) {
        return skip(entry, TrimReason::SystemCritical);
    }
    if (text::trimmed(entry.name).empty()) {
        return skip(entry, TrimReason::NameFailed);
    }
    const double minimum = normalize_min_size_mb(json::Json(min_size_mb)) * BYTES_PER_MB;
    if (double(entry.working_set_bytes) < minimum) {
        return skip(entry, TrimReason::TooSmall);
    }
    return {entry.pid, entry.name, entry.working_set_bytes, TrimAction::Trim, TrimReason::Ok};
}

std::unique_ptr<ProcessTrimApi> make_system_trim_api() {
    return std::make_unique<ProcTrimApi>();
}

TrimReport trim_working_sets(ProcessTrimApi& api, long long own_pid,
                             std::optional<long long> foreground_pid, double min_size_mb,
                             bool skip_foreground) {
    TrimReport report;
    if (!api.supported()) {
        report.supported = false;
        return report;
    }
    if (!foreground_pid) {
        try {
            foreground_pid = api.foreground_pid();
        } catch (const std::exception&) {
            log::debug("取前台窗口失败，按无前台处理");
        }
    }
    std::set<long long> own_children;
    try {
        own_children = api.own_child_pids(own_pid);
    } catch (const std::exception&) {
        log::debug("取自身子进程失败，跳过额外保护");
    }
    for (const long long pid : api.list_pids()) {
        if (pid == own_pid) {
            report.skipped.push_back({pid, {}, 0, TrimAction::Skip, TrimReason::Self});
            continue;
        }
        if (pid <= 4) {
            report.skipped.push_back({pid, {}, 0, TrimAction::Skip, TrimReason::SystemCritical});
            continue;
        }
        std::intptr_t handle = 0;
        try {
            handle = api.open_process(pid);
        } catch (const std::exception&) {
            handle = 0;
        }
        if (handle == 0) {
            report.failed.push_back({pid, {}, 0, TrimAction::Trim, TrimReason::OpenFailed});
            continue;
        }
        // Every successful open is matched by exactly one close.
        struct Close {
            ProcessTrimApi& api;
            std::intptr_t handle;
            ~Close() {
                try {
                    api.close_handle(handle);
                } catch (const std::exception&) {
                }
            }
        } close{api, handle};
        try {
            const std::string name = api.image_name(handle);
            const std::int64_t working_set = api.working_set_bytes(handle);
            if (working_set < 0) {
                report.failed.push_back({pid, name, -1, TrimAction::Trim, TrimReason::QueryFailed});
                continue;
            }
            const TrimDecision decision =
                decide_target({pid, name, working_set, own_children.contains(pid)}, own_pid,
                              foreground_pid, min_size_mb, skip_foreground);
            if (decision.action == TrimAction::Skip) {
                report.skipped.push_back(decision);
                continue;
            }
            bool emptied = false;
            try {
                emptied = api.empty_working_set(handle);
            } catch (const std::exception&) {
                log::debug("EmptyWorkingSet 调用异常 pid=" + std::to_string(pid));
            }
            if (emptied) {
                report.trimmed.push_back(decision);
            } else {
                TrimDecision failed = decision;
                failed.reason = TrimReason::TrimFailed;
                report.failed.push_back(failed);
            }
        } catch (const std::exception&) {
            report.failed.push_back({pid, {}, -1, TrimAction::Trim, TrimReason::QueryFailed});
        }
    }
    return report;
}

std::shared_ptr<NamedThread> run_in_background(std::function<void(const TrimReport&)> on_report,
                                               double min_size_mb, bool skip_foreground) {
    auto thread = std::make_shared<NamedThread>("memory-trim");
    thread->start([on_report = std::move(on_report), min_size_mb, skip_foreground] {
        TrimReport report;
        try {
            const auto api = make_system_trim_api();
            report =
                trim_working_sets(*api, ::getpid(), std::nullopt, min_size_mb, skip_foreground);
        } catch (const std::exception& error) {
            log::error(std::string("回收内存失败: ") + error.what());
            report = {};
            report.error = *error.what() != '\0' ? error.what() : typeid(error).name();
        }
        try {
            on_report(report);
        } catch (const std::exception&) {
            log::debug("回收内存汇报回调失败");
        }
    });
    return thread;
}

}  // namespace pet::desktop
