#include "pet/app/settings_process_broker.h"

#include <QFileInfo>
#include <QLockFile>
#include <QProcess>

#include <chrono>
#include <exception>

#include "pet/app/settings_process.h"
#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/settings/modern_settings_dialog.h"

namespace pet::app {
namespace {

bool start_detached_process(const SettingsLaunch& launch) {
    QProcess process;
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    process.setWorkingDirectory(launch.working_directory);
    process.setProcessEnvironment(launch.environment);
    return process.startDetached();
}

}  // namespace

QStringList settings_process_arguments(const std::string& identity,
                                       const std::optional<std::string>& page) {
    QStringList arguments{QStringLiteral("--settings")};
    if (page && !page->empty()) {
        arguments << QStringLiteral("--settings-page") << QString::fromStdString(*page);
    }
    if (!identity.empty()) {
        arguments << QStringLiteral("--instance") << QString::fromStdString(identity);
    }
    return arguments;
}

SettingsProcessBroker::SettingsProcessBroker(SettingsBrokerDeps deps) : deps_(std::move(deps)) {
    if (!deps_.monotonic_seconds) {
        deps_.monotonic_seconds = pet::monotonic_seconds;
    }
    if (!deps_.start_detached) {
        deps_.start_detached = start_detached_process;
    }
    watch_timer_.setInterval(SETTINGS_WATCH_MS);
    connect(&watch_timer_, &QTimer::timeout, this, &SettingsProcessBroker::poll);
}

bool SettingsProcessBroker::open_process(const std::string& identity,
                                         const std::optional<std::string>& page) {
    if (!deps_.isolation_enabled()) {
        return false;
    }
    if (settings_process_running()) {
        log::info("独立设置进程已在运行，不重复拉起");
        const bool pending = launch_pending();
        mark_child(true);
        if (!pending) {
            notify_already_open(identity);
        }
        return true;
    }
    if (launch_pending()) {
        // A second click before the new process has taken its lock.
        mark_child(true);
        return true;
    }
    if (!launch(identity, page)) {
        return false;
    }
    launch_at_ = deps_.monotonic_seconds();
    owner_identity_ = identity;
    mark_child(true);
    return true;
}

bool SettingsProcessBroker::open_in_process(const std::optional<std::string>& page) {
    if (window_) {
        if (page && !page->empty()) {
            window_->select_page(QString::fromStdString(*page));
        }
        window_->raise();
        window_->activateWindow();
        return true;
    }
    if (!deps_.make_window) {
        return false;
    }
    pet::settings::ModernSettingsDialog* window = nullptr;
    try {
        window = deps_.make_window(page);
    } catch (const std::exception& error) {
        log::error(std::string("进程内设置页打开失败: ") + error.what());
        return false;
    }
    if (window == nullptr) {
        return false;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    window_ = window;
    connect(window, &QDialog::finished, this, [this] {
        window_ = nullptr;
        if (deps_.on_window_finished) {
            deps_.on_window_finished();
        }
    });
    window->show();
    window->raise();
    window->activateWindow();
    log::info("进程内设置页已打开");
    return true;
}

bool SettingsProcessBroker::close_in_process() {
    // The window's own gate may keep it open (the user keeps editing).
    return !window_ || window_->close();
}

void SettingsProcessBroker::changed_externally() {
    // One save, one re-apply: running the chain here as well would apply
    // the same write twice (the hotkeys registered twice).
    if (deps_.config_watched && deps_.config_watched()) {
        log::debug("设置页已关闭：配置变更由配置监视重新应用");
        return;
    }
    if (deps_.apply_external_change) {
        deps_.apply_external_change();
    }
}

bool SettingsProcessBroker::launch_pending() const {
    return launch_at_ > 0.0 && deps_.monotonic_seconds() - launch_at_ <= SETTINGS_LAUNCH_PENDING_S;
}

bool SettingsProcessBroker::settings_process_running() const {
    const std::filesystem::path path = deps_.data_dir / SETTINGS_LOCK_FILE;
    try {
        const auto lock = settings_process_lock(deps_.data_dir);
        if (lock->tryLock(0)) {
            lock->unlock();
            return false;
        }
        if (!std::filesystem::exists(path)) {
            log::warning("设置进程锁探测失败且锁文件不存在：" + path.string());
            return false;
        }
        return true;
    } catch (const std::exception&) {
        log::warning("探测设置进程锁失败");
        return true;
    }
}

bool SettingsProcessBroker::launch(const std::string& identity,
                                   const std::optional<std::string>& page) {
    if (deps_.program.isEmpty()) {
        log::warning("未知程序路径，无法拉起独立设置进程");
        return false;
    }
    SettingsLaunch launch;
    launch.program = deps_.program;
    launch.arguments = settings_process_arguments(identity, page);
    launch.working_directory = QFileInfo(deps_.program).absolutePath();
    launch.environment = deps_.environment;
    // The child chooses its configuration by --instance, not by this.
    launch.environment.insert(QStringLiteral("KYV_PET_INSTANCE"), QString());
    launch.environment.insert(QStringLiteral("KYV_PET_PARENT_TOPOLOGY"),
                              QString::fromStdString(deps_.topology));
    if (deps_.feature_snapshot) {
        launch.environment.insert(QStringLiteral("KYV_PET_FEATURE_SNAPSHOT"),
                                  QString::fromStdString(*deps_.feature_snapshot));
    } else {
        launch.environment.remove(QStringLiteral("KYV_PET_FEATURE_SNAPSHOT"));
    }
    try {
        if (!deps_.start_detached(launch)) {
            log::warning("startDetached 未启动独立设置进程，回退进程内设置页");
            return false;
        }
    } catch (const std::exception& error) {
        log::error(std::string("拉起独立设置进程异常: ") + error.what());
        return false;
    }
    return true;
}

void SettingsProcessBroker::mark_child(bool active) {
    child_active_ = active;
    if (active) {
        if (!watch_timer_.isActive()) {
            watch_timer_.start();
        }
    } else {
        launch_at_ = 0.0;
        owner_identity_.reset();
        watch_timer_.stop();
    }
    if (deps_.on_child_active) {
        try {
            deps_.on_child_active(active);
        } catch (const std::exception&) {
            log::warning("同步设置期气泡抑制状态失败");
        }
    }
}

void SettingsProcessBroker::poll() {
    if (!child_active_) {
        watch_timer_.stop();
        return;
    }
    if (settings_process_running()) {
        launch_at_ = 0.0;
        return;
    }
    if (launch_pending()) {
        return;
    }
    mark_child(false);
}

void SettingsProcessBroker::notify_already_open(const std::string& requester) {
    if (!deps_.notifications_enabled()) {
        return;
    }
    std::string text;
    if (!owner_identity_) {
        text = "桌宠设置已经打开：请先关闭已打开的设置窗口再试。";
    } else if (*owner_identity_ == requester) {
        text = "桌宠设置已经打开（独立设置窗口不会重复打开）：请切换到已打开的窗口。";
    } else {
        text = "已有一只桌宠的设置窗口开着：请先关闭它，再打开这只的设置。";
    }
    log::info("设置页已在运行，提示用户：" + text);
    try {
        if (deps_.notify) {
            deps_.notify("桌宠设置", text);
        }
    } catch (const std::exception&) {
        log::warning("设置页占用提示失败");
    }
}

}  // namespace pet::app
