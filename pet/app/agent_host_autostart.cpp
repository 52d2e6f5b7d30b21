#include "pet/app/agent_host_autostart.h"

#include <exception>
#include <utility>

#include "pet/base/logging.h"
#include "pet/base/named_thread.h"

namespace pet::app {

struct AgentHostAutostart::Shared {
    std::shared_ptr<HarnessLauncher> launcher;
    std::atomic<bool> link_wanted{false};
    std::atomic<bool> autostart_wanted{false};
    std::atomic<bool> quitting{false};
    std::atomic<bool> session_ended{false};

    bool still_wanted() const { return autostart_wanted && link_wanted; }

    std::vector<pid_t> stop_self_launched() {
        if (!launcher) {
            return {};
        }
        try {
            return launcher->stop_self_launched();
        } catch (const std::exception& error) {
            log::warning(std::string("停止自拉起的 kyv 服务失败: ") + error.what());
            return {};
        }
    }
};

AgentHostAutostart::AgentHostAutostart(std::shared_ptr<HarnessLauncher> launcher,
                                       std::function<AgentHostWishes()> wishes)
    : wishes_(std::move(wishes)), shared_(std::make_shared<Shared>()) {
    shared_->launcher = std::move(launcher);
}

AgentHostAutostart::~AgentHostAutostart() {
    shared_->quitting = true;
    join(AGENT_HOST_QUIT_JOIN_S);
}

void AgentHostAutostart::refresh() {
    const AgentHostWishes wishes = wishes_ ? wishes_() : AgentHostWishes{};
    shared_->link_wanted = wishes.link_wanted;
    shared_->autostart_wanted = wishes.autostart;
}

void AgentHostAutostart::run(const char* name, std::function<void()> body) {
    // Workers that ended are let go; the others stay owned until quit.
    std::erase_if(workers_, [](const auto& worker) { return !worker->alive(); });
    auto worker = std::make_unique<NamedThread>(name);
    worker->start(std::move(body));
    workers_.push_back(std::move(worker));
}

void AgentHostAutostart::maybe_autostart_harness() {
    // Once per process: switching the link on later is the menu's business.
    if (autostart_tried_) {
        return;
    }
    autostart_tried_ = true;
    refresh();
    if (!shared_->launcher || !shared_->still_wanted() || shared_->quitting) {
        return;
    }
    const std::string target = wishes_ ? wishes_().target : std::string("auto");
    try {
        run("pet-harness-autostart", [shared = shared_, target] {
            try {
                if (shared->quitting || !shared->still_wanted()) {
                    return;
                }
                const auto outcome = shared->launcher->launch(target, [&shared] {
                    return shared->quitting || shared->session_ended || !shared->still_wanted();
                });
                log::info("随桌宠自动拉起 kyv 服务：" + outcome.status +
                          (outcome.detail.empty() ? "" : "（" + outcome.detail + "）"));
                if (shared->session_ended) {
                    return;
                }
                // Finished while the user switched the link off or quit:
                // undone at once.
                if (!shared->still_wanted() || shared->quitting) {
                    shared->stop_self_launched();
                }
            } catch (const std::exception& error) {
                log::warning(std::string("随桌宠自动拉起 kyv 服务失败: ") + error.what());
            }
        });
    } catch (const std::exception& error) {
        log::warning(std::string("随桌宠自动拉起 kyv 服务失败: ") + error.what());
    }
}

void AgentHostAutostart::config_changed() {
    refresh();
    if (shared_->link_wanted || shared_->session_ended || shared_->quitting) {
        return;
    }
    try {
        run("pet-harness-stop", [shared = shared_] {
            // The user may have switched the link back on meanwhile.
            if (shared->session_ended || shared->link_wanted) {
                return;
            }
            shared->stop_self_launched();
        });
    } catch (const std::exception& error) {
        log::warning(std::string("停止自拉起的 kyv 服务失败: ") + error.what());
    }
}

void AgentHostAutostart::stop_own() {
    shared_->quitting = true;
    if (shared_->session_ended) {
        return;
    }
    // A start still searching sees the flag and starts nothing; one that
    // already started undoes its own start.
    join(AGENT_HOST_QUIT_JOIN_S);
    shared_->stop_self_launched();
}

void AgentHostAutostart::session_ending() {
    shared_->session_ended = true;
}

bool AgentHostAutostart::join(double bound_s) {
    bool all = true;
    for (auto& worker : workers_) {
        all = worker->join_for(bound_s) && all;
    }
    return all;
}

}  // namespace pet::app
