#include "pet/app/config_folder_watch.h"

#include <QFileSystemWatcher>
#include <QPointer>
#include <QString>

#include <system_error>
#include <utility>

#include "pet/coordination/settings_command_queue.h"
#include "pet/profiles/slot_identity.h"
#include "pet/profiles/slot_profile_store.h"

namespace pet::app {

namespace fs = std::filesystem;

std::optional<ConfigFolderFile> config_folder_file_kind(std::string_view file_name) {
    if (file_name == global_config_path({}).filename().string()) {
        return ConfigFolderFile::MainConfig;
    }
    if (file_name == command_queue::COMMAND_FILENAME) {
        return ConfigFolderFile::CommandQueue;
    }
    constexpr std::string_view prefix = "config-slot-";
    constexpr std::string_view suffix = ".json";
    if (file_name.size() > prefix.size() + suffix.size() && file_name.starts_with(prefix) &&
        file_name.ends_with(suffix)) {
        const std::string_view slot =
            file_name.substr(prefix.size(), file_name.size() - prefix.size() - suffix.size());
        if (parse_slot_text(slot)) {
            return ConfigFolderFile::SlotProfile;
        }
    }
    return std::nullopt;
}

ConfigFolderWatch::ConfigFolderWatch(fs::path dir) : dir_(std::move(dir)) {}

ConfigFolderWatch::~ConfigFolderWatch() {
    stop();
}

ConfigFolderWatch::Start ConfigFolderWatch::follow(ConfigFolderFile kind,
                                                   std::function<void()> handler) {
    handlers_[static_cast<std::size_t>(kind)] = std::move(handler);
    if (watcher_) {
        return Start::Watching;
    }
    if (dir_.empty()) {
        return Start::NoFolder;
    }
    std::error_code error;
    fs::create_directories(dir_, error);
    if (error) {
        return Start::NoFolder;
    }
    auto* watcher = new QFileSystemWatcher(this);
    if (!watcher->addPath(QString::fromStdString(dir_.string()))) {
        delete watcher;
        return Start::Unwatchable;
    }
    watcher_ = watcher;
    last_ = look();
    connect(watcher, &QFileSystemWatcher::fileChanged, this, &ConfigFolderWatch::dispatch_changes);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this,
            &ConfigFolderWatch::dispatch_changes);
    watch_main_config();
    return Start::Watching;
}

void ConfigFolderWatch::unfollow(ConfigFolderFile kind) {
    handlers_[static_cast<std::size_t>(kind)] = nullptr;
    for (const auto& handler : handlers_) {
        if (handler) {
            return;
        }
    }
    stop();
}

void ConfigFolderWatch::stop() {
    if (watcher_) {
        watcher_->disconnect(this);
        // Later: this may run inside one of the watcher's own signals.
        watcher_->deleteLater();
        watcher_ = nullptr;
    }
}

void ConfigFolderWatch::watch_main_config() {
    const fs::path path = global_config_path(dir_);
    const QString name = QString::fromStdString(path.string());
    std::error_code error;
    if (watcher_ && !watcher_->files().contains(name) && fs::exists(path, error)) {
        watcher_->addPath(name);
    }
}

ConfigFolderWatch::Look ConfigFolderWatch::look() const {
    Look seen;
    std::error_code error;
    for (fs::directory_iterator entry(dir_, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (const std::optional<ConfigFolderFile> kind = config_folder_file_kind(name)) {
            seen[static_cast<std::size_t>(*kind)][name] = file_signature(entry->path());
        }
    }
    return seen;
}

void ConfigFolderWatch::dispatch_changes() {
    watch_main_config();
    const Look now = look();
    const Look before = std::exchange(last_, now);
    const QPointer<ConfigFolderWatch> alive(this);
    for (std::size_t kind = 0; kind < now.size(); ++kind) {
        if (now[kind] == before[kind]) {
            continue;
        }
        // A copy: the handler may drop itself. One dropped by an earlier
        // handler does not run; neither does any after the watch is gone.
        const std::function<void()> handler = handlers_[kind];
        if (handler) {
            handler();
        }
        if (!alive) {
            return;
        }
    }
}

}  // namespace pet::app
