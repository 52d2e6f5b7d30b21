// The one watch on the configuration folder. Three kinds of file there are
// followed by this process: the main configuration (re-read when another
// process saves it), the slot profiles (re-applied to their running pets)
// and the settings command queue. At each event the watch compares the
// files of each kind with what it saw last and calls the handler of every
// kind whose files changed; markers, locks, logs and temporary files call
// nothing.
//
// The main configuration file is watched beside the folder: a rewrite in
// place changes no folder entry. A save that replaces it drops that watch,
// so the file is taken again after every event. GUI thread only.
#pragma once

#include <QObject>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pet/base/file_signature.h"

class QFileSystemWatcher;

namespace pet::app {

// In the order their handlers run: a queued command before the profile
// re-reads, as the settings process wrote them.
enum class ConfigFolderFile { MainConfig, CommandQueue, SlotProfile };

// The kind of a file of the folder by its name; nothing for any other file.
std::optional<ConfigFolderFile> config_folder_file_kind(std::string_view file_name);

class ConfigFolderWatch final : public QObject {
  public:
    enum class Start { Watching, NoFolder, Unwatchable };

    explicit ConfigFolderWatch(std::filesystem::path dir);
    ~ConfigFolderWatch() override;

    const std::filesystem::path& dir() const { return dir_; }

    // Sets the handler of a kind (one per kind) and starts the watch unless
    // it runs: the folder is made when missing. The handler is kept
    // whatever the answer; `unfollow` drops it.
    Start follow(ConfigFolderFile kind, std::function<void()> handler);
    // The watch ends with the last handler.
    void unfollow(ConfigFolderFile kind);
    bool watching() const { return watcher_ != nullptr; }

    // Compares the folder with the last look and runs the handlers of the
    // kinds that changed. Every event comes here.
    void dispatch_changes();

  private:
    // File name to signature, per kind.
    using Look = std::array<std::map<std::string, std::optional<FileSignature>>, 3>;
    Look look() const;
    void watch_main_config();
    void stop();

    std::filesystem::path dir_;
    std::array<std::function<void()>, 3> handlers_;
    QFileSystemWatcher* watcher_ = nullptr;  // a child
    Look last_;
};

}  // namespace pet::app
