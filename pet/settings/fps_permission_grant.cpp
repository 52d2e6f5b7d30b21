#include "pet/settings/fps_permission_grant.h"

#include <QtCore/QTimer>
#include <QtWidgets/QPushButton>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "pet/base/named_thread.h"
#include "pet/platform/fps_permission.h"
#include "pet/settings/island_network_state.h"
#include "pet/settings/modern_settings_dialog.h"

namespace pet::settings {

using pet::platform::GrantResult;

namespace {

const QString BUTTON = QStringLiteral("game_fps_permission_btn");

// What the worker hands back; the GUI thread reads it on its timer.
struct GrantRecord {
    std::mutex lock;
    std::optional<GrantResult> result;
};

struct GrantJob {
    std::shared_ptr<GrantRecord> record = std::make_shared<GrantRecord>();
    // Detached, not joined, when the process ends with the prompt open.
    std::unique_ptr<pet::NamedThread> thread;
};

// The process's job, touched only on the GUI thread.
std::unique_ptr<GrantJob>& process_job() {
    static std::unique_ptr<GrantJob> job;
    return job;
}

std::optional<GrantResult> job_result() {
    const auto& job = process_job();
    if (!job) {
        return std::nullopt;
    }
    std::lock_guard guard(job->record->lock);
    return job->record->result;
}

void show_status(QPushButton& button, const std::string& status) {
    button.setText(fps_permission_text(status));
    button.setEnabled(fps_permission_clickable(status));
}

QTimer& permission_timer(ModernSettingsDialog& dialog) {
    IslandNetworkState& state = island_network_state(dialog);
    if (!state.permission_timer) {
        state.permission_timer = new QTimer(&state);
        state.permission_timer->setInterval(FPS_PERMISSION_POLL_MS);
        QObject::connect(state.permission_timer, &QTimer::timeout, &dialog,
                         [&dialog] { poll_fps_permission_grant(dialog); });
    }
    return *state.permission_timer;
}

void show_waiting(QPushButton& button) {
    button.setEnabled(false);
    button.setText(QString::fromUtf8(FPS_PERMISSION_WAITING));
}

}  // namespace

QString fps_permission_text(const std::string& status) {
    if (status == "active") {
        return QStringLiteral("已具备采集权限");
    }
    if (status == "pending_relogon") {
        return QStringLiteral("已授权，注销或重启电脑后生效");
    }
    if (status == "unsupported") {
        return QStringLiteral("无法判定权限，点此尝试授权…");
    }
    return QStringLiteral("授予采集权限…");
}

bool fps_permission_clickable(const std::string& status) {
    return status == "missing" || status == "unsupported";
}

bool fps_permission_grant_running() {
    const auto& job = process_job();
    return job && job->thread && job->thread->alive();
}

void create_fps_permission_button(ModernSettingsDialog& dialog) {
    if (!dialog.fps_permission || !dialog.fps_permission->is_supported() ||
        dialog.control<QPushButton>(BUTTON)) {
        return;
    }
    auto* button = new QPushButton(&dialog);
    button->setObjectName(BUTTON);
    button->setProperty("gameFpsPermissionButton", true);
    QObject::connect(button, &QPushButton::clicked, &dialog,
                     [&dialog] { start_fps_permission_grant(dialog); });
    if (process_job()) {
        // A grant of this process, running or done, speaks first.
        show_waiting(*button);
        permission_timer(dialog).start();
        poll_fps_permission_grant(dialog);
        return;
    }
    show_status(*button, dialog.fps_permission->query_status());
}

void start_fps_permission_grant(ModernSettingsDialog& dialog) {
    if (auto* button = dialog.control<QPushButton>(BUTTON)) {
        show_waiting(*button);
    }
    std::unique_ptr<GrantJob>& job = process_job();
    if (!job || !job->thread || !job->thread->alive()) {
        auto fresh = std::make_unique<GrantJob>();
        fresh->thread = std::make_unique<pet::NamedThread>(FPS_GRANT_THREAD);
        std::shared_ptr<pet::platform::FpsPermission> permission = dialog.fps_permission;
        std::shared_ptr<GrantRecord> record = fresh->record;
        job = std::move(fresh);
        try {
            job->thread->start([permission, record] {
                GrantResult result;
                try {
                    result = permission->grant();
                } catch (const std::exception& error) {
                    result = {"error", std::string("授权异常：") + error.what()};
                } catch (...) {
                    result = {"error", "授权异常：未知错误"};
                }
                std::lock_guard guard(record->lock);
                record->result = std::move(result);
            });
        } catch (const std::exception& error) {
            std::lock_guard guard(record->lock);
            record->result = GrantResult{"error", std::string("授权异常：") + error.what()};
        }
    }
    permission_timer(dialog).start();
}

void poll_fps_permission_grant(ModernSettingsDialog& dialog) {
    const std::optional<GrantResult> result = job_result();
    if (!result) {
        return;
    }
    permission_timer(dialog).stop();
    auto* button = dialog.control<QPushButton>(BUTTON);
    if (!button || !dialog.fps_permission) {
        return;
    }
    // The status, not the outcome: a membership only counts after the
    // next log-on.
    show_status(*button, dialog.fps_permission->query_status());
    button->setToolTip(result->outcome == "ok" ? QString()
                                               : QString::fromStdString(result->detail));
}

}  // namespace pet::settings
