#include "pet/app/update_checks.h"

#include <QTimer>

#include <charconv>
#include <exception>
#include <utility>
#include <vector>

#include "pet/app/pet_host.h"
#include "pet/base/logging.h"

namespace pet::app {

namespace {

constexpr const char* NO_SOURCE_TEXT = "无法连接更新服务，请稍后重试。";

std::vector<long long> numeric_parts(std::string_view version) {
    if (!version.empty() && (version.front() == 'v' || version.front() == 'V')) {
        version.remove_prefix(1);
    }
    std::vector<long long> parts;
    while (true) {
        const std::size_t dot = version.find('.');
        const std::string_view part = version.substr(0, dot);
        long long value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        parts.push_back(value);
        if (dot == std::string_view::npos) {
            break;
        }
        version.remove_prefix(dot + 1);
    }
    return parts;
}

}  // namespace

bool is_newer(std::string_view tag, std::string_view current) {
    std::vector<long long> offered = numeric_parts(tag);
    std::vector<long long> running = numeric_parts(current);
    const std::size_t length = std::max(offered.size(), running.size());
    offered.resize(length, 0);
    running.resize(length, 0);
    return offered > running;
}

UpdateChecks::UpdateChecks(UpdateCheckDeps deps)
    : deps_(std::move(deps)),
      worker_("pet-update-check", "检查更新线程未在退出时限内结束，已放弃其结果") {}

UpdateChecks::~UpdateChecks() {
    shutdown();
}

void UpdateChecks::say(const std::string& text, int duration_ms) {
    if (PetHost* host = deps_.host ? deps_.host() : nullptr) {
        host->show_bubble(text, duration_ms);
    }
}

void UpdateChecks::check() {
    if (running_ || worker_.shut_down()) {
        return;
    }
    running_ = true;
    say("正在检查更新…", UPDATE_CHECKING_MS);
    try {
        // The answer runs only while the worker's context lives, so `this` does too.
        worker_.start([source = deps_.source,
                       this](const std::atomic<bool>&) -> std::function<void()> {
            try {
                std::optional<ReleaseInfo> release = source->latest_release();
                return [this, release] { deliver(release.has_value(), release, NO_SOURCE_TEXT); };
            } catch (const std::exception& error) {
                log::debug(std::string("检查更新失败: ") + error.what());
                return [this, failure = std::string(error.what())] {
                    deliver(false, std::nullopt, failure);
                };
            }
        });
    } catch (const std::exception& error) {
        deliver(false, std::nullopt, error.what());
    }
}

void UpdateChecks::deliver(bool ok, const std::optional<ReleaseInfo>& release,
                           const std::string& failure) {
    running_ = false;
    if (!ok || !release) {
        say("检查更新失败：" + failure, UPDATE_FAILED_MS);
        return;
    }
    if (!is_newer(release->version, deps_.program_version)) {
        say("已经是最新版本（" + deps_.program_version + "）啦", UPDATE_UP_TO_DATE_MS);
        return;
    }
    say("发现新版本 v" + release->version + "（当前 " + deps_.program_version +
            "）。正在打开“更新”页，可直接下载并安装。",
        UPDATE_NEWER_MS);
    if (deps_.open_update_page) {
        QTimer::singleShot(0, worker_.context(), deps_.open_update_page);
    }
}

}  // namespace pet::app
