#include "pet/agent_link/claude_settings_file.h"

#include <stdexcept>
#include <system_error>

#include <sys/stat.h>

#include "pet/base/file_bytes.h"
#include "pet/base/json_state_files.h"
#include "pet/base/state_file_backups.h"
#include "pet/base/temp_file_guard.h"

namespace pet::agent_link {
namespace fs = std::filesystem;

namespace {

// Claude Code's settings are a few KiB; a bigger file is not one we edit.
constexpr std::size_t SETTINGS_MAX_BYTES = 16u * 1024 * 1024;

struct Snapshot {
    bool existed = false;
    std::string bytes;
    mode_t mode = 0;
    bool operator==(const Snapshot& other) const {
        return existed == other.existed && bytes == other.bytes;
    }
};

Snapshot take_snapshot(const fs::path& path) {
    FileBytes file = read_file_bytes(path, SETTINGS_MAX_BYTES);
    if (file.status == FileBytes::Status::Unreadable) {
        throw std::runtime_error("无法读取 " + path.string() + ": " + file.error);
    }
    Snapshot snapshot;
    snapshot.existed = file.ok();
    snapshot.bytes = std::move(file.bytes);
    struct stat info {};
    if (snapshot.existed && ::stat(path.c_str(), &info) == 0) {
        snapshot.mode = info.st_mode & 07777;
    }
    return snapshot;
}

json::Json parse_object(const Snapshot& snapshot) {
    if (!snapshot.existed) {
        return json::Json::object();
    }
    json::Json document;
    try {
        document = json::parse(snapshot.bytes);
    } catch (const json::SyntaxError& error) {
        throw SettingsNotEditable(error.what(), false);
    }
    if (!document.is_object()) {
        throw SettingsNotEditable("顶层不是 JSON 对象", true);
    }
    return document;
}

void keep_first_backup(const fs::path& path) {
    // Any file already there is the backup of an earlier first change.
    const auto outcome =
        backup_if_absent(path, settings_backup_path(path),
                         [](const fs::path& backup) { return fs::is_regular_file(backup); });
    if (outcome != BackupOutcome::Ok) {
        throw std::runtime_error("备份 " + path.string() + " 失败");
    }
}

}  // namespace

std::string settings_text(const json::Json& document) {
    return json::dump(document);
}

fs::path settings_backup_path(const fs::path& path) {
    fs::path backup = path;
    backup += SETTINGS_BACKUP_SUFFIX;
    return backup;
}

SettingsEdit edit_settings_file(const fs::path& path, const SettingsChange& change) {
    for (int attempt = 0; attempt < SETTINGS_EDIT_ATTEMPTS; ++attempt) {
        const Snapshot before = take_snapshot(path);
        json::Json document = parse_object(before);
        if (!change(document, before.existed)) {
            return SettingsEdit::NothingToWrite;
        }
        const std::string text = settings_text(document);
        if (before.existed) {
            keep_first_backup(path);
        }
        fs::create_directories(path.parent_path());
        const fs::path temp = atomic_temp_path(path);
        TempFileGuard guard{temp};
        write_new_synced_file(temp, text);
        if (before.existed) {
            fs::permissions(temp, static_cast<fs::perms>(before.mode), fs::perm_options::replace);
        }
        // Whoever wrote since our read wins this round; we edit their text.
        if (!(take_snapshot(path) == before)) {
            continue;
        }
        atomic_replace_with_retry(temp, path);
        return SettingsEdit::Written;
    }
    throw std::runtime_error(path.string() + " 一直在被其他程序改写");
}

}  // namespace pet::agent_link
