#include "pet/app/config_file_watcher.h"

#include <exception>
#include <system_error>

#include "pet/base/logging.h"

namespace pet::app {

ConfigFileWatcher::ConfigFileWatcher(std::filesystem::path data_dir,
                                     std::function<void()> reload_and_apply, int debounce_ms)
    : data_dir_(std::move(data_dir)), reload_and_apply_(std::move(reload_and_apply)) {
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
    return data_dir_ / "config.json";
}

void ConfigFileWatcher::install() {
    if (watcher_) {
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(data_dir_, error);
    if (error) {
        log::warning("配置目录不可创建，跳过 config 变更监视：" + data_dir_.string());
        return;
    }
    watcher_ = new QFileSystemWatcher(this);
    if (!watcher_->addPath(QString::fromStdString(data_dir_.string()))) {
        log::warning("无法监视配置目录：" + data_dir_.string());
        delete watcher_;
        watcher_ = nullptr;
        return;
    }
    last_applied_ = file_signature(config_path());
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &ConfigFileWatcher::on_file_changed);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
            &ConfigFileWatcher::on_directory_changed);
    watch_file();
}

void ConfigFileWatcher::teardown() {
    reload_timer_.stop();
    if (watcher_) {
        watcher_->disconnect(this);
        delete watcher_;
        watcher_ = nullptr;
    }
}

void ConfigFileWatcher::watch_file() {
    const QString path = QString::fromStdString(config_path().string());
    if (watcher_ && !watcher_->files().contains(path) && std::filesystem::exists(config_path())) {
        watcher_->addPath(path);
    }
}

void ConfigFileWatcher::on_file_changed(const QString& path) {
    if (std::filesystem::path(path.toStdString()).filename() != "config.json") {
        return;
    }
    watch_file();
    reload_if_changed();
}

void ConfigFileWatcher::on_directory_changed() {
    watch_file();
    reload_if_changed();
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
    } catch (const std::exception& error) {
        log::error(std::string("应用外部配置变更失败: ") + error.what());
    }
    // Stored also after a failure, so a broken change is not applied again
    // and again.
    last_applied_ = sampled;
}

}  // namespace pet::app
