// The stop side of the launcher: finding the host behind a port, proving
// it, and ending its process tree.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "pet/agent_host/host_identity.h"
#include "pet/agent_host/host_launcher.h"
#include "pet/base/logging.h"
#include "pet/platform/process_command_line.h"
#include "pet/platform/process_liveness.h"
#include "pet/platform/process_spawner.h"
#include "pet/platform/tcp_listeners.h"

namespace pet::agent_host {

namespace {

// Alive by id: a zombie (ended, not yet collected by its parent) has let go
// of its sockets and counts as gone.
bool alive_by_id(long long pid) {
    if (!platform::pid_alive(pid)) {
        return false;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

std::string command_line_or_empty(long long pid) {
    return platform::process_command_line(pid).value_or("");
}

// A process leading its own group (the launcher starts every service so)
// is ended with its helpers; the pet's own group is never signalled.
bool send_to_tree(long long pid, int signal) {
    const pid_t id = static_cast<pid_t>(pid);
    if (::getpgid(id) == id && id != ::getpgrp() && ::kill(-id, signal) == 0) {
        return true;
    }
    return ::kill(id, signal) == 0;
}

}  // namespace

bool HostLauncher::wait_until(const std::function<bool()>& done, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(setup_.timings.poll_step));
    }
    return true;
}

void HostLauncher::reap_children() {
    std::lock_guard guard(ownership_);
    std::erase_if(children_, [](const auto& child) { return !child->running(); });
}

std::shared_ptr<platform::SpawnedProcess> HostLauncher::child_for(long long pid) {
    std::lock_guard guard(ownership_);
    for (const auto& child : children_) {
        if (child->pid() == pid) {
            return child;
        }
    }
    return nullptr;
}

void HostLauncher::forget_self_launched(long long pid) {
    std::lock_guard guard(ownership_);
    std::erase(self_launched_, pid);
    kinds_.erase(pid);
}

std::vector<long long> HostLauncher::self_launched_pids() {
    std::lock_guard guard(ownership_);
    return self_launched_;
}

bool HostLauncher::still_runs(long long pid,
                              const std::shared_ptr<platform::SpawnedProcess>& handle) {
    // The held handle also collects the child, so its id is never taken for
    // a later process's.
    return handle ? handle->running() : alive_by_id(pid);
}

bool HostLauncher::terminate_process_tree(long long pid,
                                          const std::shared_ptr<platform::SpawnedProcess>& handle) {
    if (handle && !handle->running()) {
        return true;  // the id may already name another process
    }
    bool delivered = send_to_tree(pid, SIGTERM);
    const bool ended =
        wait_until([&] { return !still_runs(pid, handle); }, setup_.timings.term_grace);
    if (!ended) {
        delivered = send_to_tree(pid, SIGKILL) || delivered;
    }
    if (!delivered) {
        return !still_runs(pid, handle);
    }
    return true;
}

std::optional<HostProcess> HostLauncher::find_host_process() {
    for (const int candidate : candidate_ports()) {
        if (!is_running(candidate)) {
            continue;
        }
        for (const long long pid : platform::listener_pids(candidate)) {
            if (process_looks_like_host(pid)) {
                return HostProcess{candidate, pid, command_line_or_empty(pid)};
            }
        }
    }
    return std::nullopt;
}

StopResult HostLauncher::stop_host() {
    for (const int candidate : candidate_ports()) {
        if (!is_running(candidate)) {
            continue;
        }
        const std::string port_text = std::to_string(candidate);
        const std::vector<long long> pids = platform::listener_pids(candidate);
        if (pids.empty()) {
            return {StopStatus::error,
                    "端口 " + port_text + " 正在监听，但读不到持有它的进程（权限不足？）"};
        }
        // Every listener is proved before any is touched.
        for (const long long pid : pids) {
            if (!process_looks_like_host(pid)) {
                const auto text = platform::process_command_line(pid);
                return {StopStatus::not_ours,
                        "端口 " + port_text + " 由 PID " + std::to_string(pid) +
                            " 占用，命令行不是 kyv web：" + text.value_or("（读不到）")};
            }
        }
        const long long pid = pids.front();
        const std::string pid_text = std::to_string(pid);
        bool ended = false;
        try {
            ended = terminate_process_tree(pid, child_for(pid));
        } catch (const std::exception& error) {
            log::warning("停止 kyv 失败 pid=" + pid_text + ": " + error.what());
            return {StopStatus::error, "终止 PID " + pid_text + " 失败：" + error.what()};
        }
        if (!ended) {
            return {StopStatus::error,
                    "终止 PID " + pid_text + " 失败（终止命令未成功，详见日志）"};
        }
        if (!wait_until([&] { return !is_running(candidate); }, setup_.timings.port_close)) {
            return {StopStatus::error,
                    "已发送终止命令，但端口 " + port_text + " 仍在监听（PID " + pid_text + "）"};
        }
        return {StopStatus::stopped,
                "已停止 Lorvane（PID " + pid_text + "，端口 " + port_text + "）。"};
    }
    return {StopStatus::not_running, "本机没有在运行的 Lorvane 服务。"};
}

std::vector<long long> HostLauncher::stop_self_launched() {
    {
        std::lock_guard guard(ownership_);
        if (stop_inflight_) {
            log::info("已有收口在进行，本次合并跳过（单飞）");
            return {};
        }
        stop_inflight_ = true;
    }
    struct ClearInflight {
        HostLauncher* self;
        ~ClearInflight() {
            std::lock_guard guard(self->ownership_);
            self->stop_inflight_ = false;
        }
    } clear_inflight{this};

    std::vector<long long> ended;
    for (const long long pid : self_launched_pids()) {
        const std::string pid_text = std::to_string(pid);
        try {
            reap_children();
            const auto handle = child_for(pid);
            if (!handle || !handle->running()) {
                log::info("自拉起登记 PID " + pid_text +
                          " 的原进程已退出（pid 或已复用），仅销登记不终止");
                forget_self_launched(pid);
                continue;
            }
            Kind kind = Kind::web;
            {
                std::lock_guard guard(ownership_);
                if (const auto found = kinds_.find(pid); found != kinds_.end()) {
                    kind = found->second;
                }
            }
            if (kind == Kind::desktop) {
                continue;
            }
            if (!process_looks_like_host(pid, SELF_LAUNCHED_IMAGE_HINTS)) {
                log::info("跳过自拉起登记中的 PID " + pid_text + "：命令行复核未通过（" +
                          platform::process_command_line(pid).value_or("读不到命令行") + "）");
                continue;
            }
            if (!terminate_process_tree(pid, handle)) {
                log::warning("停止自拉起的 kyv：终止命令未成功 pid=" + pid_text +
                             "（保留登记，下次收口再试）");
                continue;
            }
            if (!wait_until([&] { return !handle->running(); },
                            setup_.timings.self_launched_exit)) {
                log::warning("已发终止命令但 PID " + pid_text +
                             " 仍存活（保留登记，下次收口再试）");
                continue;
            }
            forget_self_launched(pid);
            ended.push_back(pid);
        } catch (const std::exception& error) {
            log::warning("停止自拉起的 kyv 失败 pid=" + pid_text + ": " + error.what());
        }
    }
    if (!ended.empty()) {
        std::string list;
        for (const long long pid : ended) {
            list += (list.empty() ? "" : ", ") + std::to_string(pid);
        }
        log::info("已停止自拉起的 kyv web：PID " + list);
    }
    return ended;
}

RestartResult HostLauncher::restart_host(bool open_browser) {
    RestartResult result;
    const StopResult stop = stop_host();
    if (stop.status != StopStatus::stopped && stop.status != StopStatus::not_running) {
        result.stop = stop;
        return result;
    }
    LaunchRequest request;
    request.target = "web";
    request.open_browser = open_browser;
    result.launch = launch(request);
    return result;
}

}  // namespace pet::agent_host
