#include "pet/app/config_file_watcher.h"

#include <exception>
#include <utility>

#include "pet/base/logging.h"
#include "pet/profiles/slot_profile_store.h"

namespace pet::app {

ConfigFileWatcher::ConfigFileWatcher(std::shared_ptr<ConfigFolderWatch> folder,
                                     std::function<void()> reload_and_apply, int debounce_ms)
    : folder_(std::move(folder)), reload_and_apply_(std::move(reload_and_apply)) {
    reload_timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, inside the debounce.
    reload_timer_.setTimerType(Qt::PreciseTimer);
    reload_timer_.setInterval(debounce_ms);
    connect(&reload_timer_, &QTimer::timeout, this, &ConfigFileWatcher::reload);
}

ConfigFileWatcher::~ConfigFileWatcher() {
    teardown();
}

std::filesystem::path ConfigFileWatcher::config_path() const {
    return global_config_path(folder_->dir());
}

void ConfigFileWatcher::install() {
    if (installed_) {
        return;
    }
    last_applied_ = file_signature(config_path());
    switch (folder_->follow(ConfigFolderFile::MainConfig, [this] { reload_if_changed(); })) {
        case ConfigFolderWatch::Start::Watching:
            installed_ = true;
            return;
        case ConfigFolderWatch::Start::NoFolder:
            log::warning("配置目录不可创建，跳过 config 变更监视：" + folder_->dir().string());
            break;
        case ConfigFolderWatch::Start::Unwatchable:
            log::warning("无法监视配置目录：" + folder_->dir().string());
            break;
    }
    folder_->unfollow(ConfigFolderFile::MainConfig);
}

void ConfigFileWatcher::teardown() {
    reload_timer_.stop();
    if (installed_) {
        folder_->unfollow(ConfigFolderFile::MainConfig);
        installed_ = false;
    }
}

void ConfigFileWatcher::reload_if_changed() {
    if (file_signature(config_path()) != last_applied_) {
        reload_timer_.start();  // restarts: the reload follows the last write
    }
}

void ConfigFileWatcher::reload() {
    const std::optional<FileSignature> sampled = file_signature(config_path());
    ++reloads_;
    try {
        reload_and_apply_();
        log::info("已应用外部配置变更");
    } catch (const std::exception& error) {
        log::error(std::string("应用外部配置变更失败: ") + error.what());
    }
    // Stored also after a failure, so a broken change is not applied again
    // and again.
    last_applied_ = sampled;
}

}  // namespace pet::app
