#include "pet/chat/proactive_memory.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/base/text_chars.h"

namespace pet::chat {

namespace fs = std::filesystem;
namespace log = pet::log;
using json::Json;

namespace {

const StrictReadWording READ_WORDING{"主动陪伴记忆存在性探测失败: %s (%s)",
                                     "主动陪伴记忆读取失败: %s (%s)"};
constexpr char FOLDER_FAILED[] = "主动陪伴记忆锁目录创建失败: %s (%s)";
constexpr char LOCK_TIMED_OUT[] = "主动陪伴记忆跨进程锁获取超时（%dms），本次不修改记忆: %s";

double wall_clock_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ProactiveMemory::ProactiveMemory(const fs::path& path, Clock clock, int max_entries,
                                 int lock_timeout_ms, MemoryFileOps ops)
    : path_(resolved(path)),
      clock_(clock ? std::move(clock) : Clock(wall_clock_seconds)),
      max_entries_(std::max(1, max_entries)),
      lock_timeout_ms_(std::max(1, lock_timeout_ms)),
      ops_(std::move(ops)),
      writer_lock_(lock_for(path_)),
      io_lock_(io_lock_for(path_)) {}

Json ProactiveMemory::load() const {
    return read_entries_strict(path_, *io_lock_, READ_WORDING, ops_).entries;
}

std::optional<Json> ProactiveMemory::latest() const {
    const Json entries = load();
    if (entries.empty()) {
        return std::nullopt;
    }
    return entries.front();
}

bool ProactiveMemory::record(const std::string& process, const std::string& /*title*/,
                             const std::string& activity) {
    std::lock_guard<std::recursive_mutex> writer(*writer_lock_);
    CrossProcessLock file_lock(path_, lock_timeout_ms_, FOLDER_FAILED, LOCK_TIMED_OUT);
    if (!file_lock.held()) {
        return false;
    }
    const StrictRead read = read_entries_strict(path_, *io_lock_, READ_WORDING, ops_);
    if (read.failed) {
        log::warning("主动陪伴记忆读取失败，本次不修改记忆: " + path_.string());
        return false;
    }
    if (read.damaged) {
        // The damaged bytes may still be worth a look: keep them before the
        // new list writes over them.
        make_corrupt_copy(path_);
    }
    Json entries = Json::array();
    entries.push_back(Json{{"ts", clock_()},
                           {"process", pet::text::trimmed(process)},
                           {"activity", pet::text::trimmed(activity)}});
    for (const Json& old : read.entries) {
        if (static_cast<int>(entries.size()) >= max_entries_) {
            break;
        }
        entries.push_back(old);
    }
    try {
        write_memory_file(path_, json::dump(Json{{"entries", entries}}), *io_lock_, ops_);
    } catch (const std::exception& e) {
        log::warning("主动陪伴记忆写入失败: " + path_.string() + " (" + e.what() + ")");
        return false;
    }
    return true;
}

bool ProactiveMemory::clear() {
    std::lock_guard<std::recursive_mutex> writer(*writer_lock_);
    CrossProcessLock file_lock(path_, lock_timeout_ms_, FOLDER_FAILED, LOCK_TIMED_OUT);
    if (!file_lock.held()) {
        return false;
    }
    return delete_memory_file(path_, *io_lock_, "主动陪伴记忆清空失败（存在性探测失败）: %s (%s)",
                              "主动陪伴记忆清空失败（重试 %d 次后仍失败）: %s (%s)", ops_);
}

}  // namespace pet::chat
