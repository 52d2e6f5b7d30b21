#include "pet/agent_link/cursor_monitor.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>

#include <sys/stat.h>

#include "pet/agent_link/line_state_mappers.h"
#include "pet/base/logging.h"
#include "pet/base/path_checks.h"

namespace pet::agent_link {
namespace fs = std::filesystem;
using json::Json;

namespace {

constexpr const char* TRANSCRIPT_FOLDER = "agent-transcripts";

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<double> modified_seconds(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

bool below_transcript_folder(const fs::path& relative) {
    const fs::path folders = relative.parent_path();
    return std::any_of(folders.begin(), folders.end(),
                       [](const fs::path& part) { return part == TRANSCRIPT_FOLDER; });
}

}  // namespace

std::vector<fs::path> recent_transcripts(const fs::path& base_dir, double now, double max_age_s,
                                         std::size_t limit) {
    std::vector<std::pair<double, fs::path>> found;
    std::error_code error;
    fs::recursive_directory_iterator it(base_dir, fs::directory_options::skip_permission_denied,
                                        error);
    if (error) {
        throw fs::filesystem_error("扫描 Cursor 目录", base_dir, error);
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) {
            // A folder that vanished mid-walk: the rest is still worth it.
            error.clear();
            continue;
        }
        const fs::path& path = it->path();
        if (path.extension() != ".jsonl" ||
            !below_transcript_folder(path.lexically_relative(base_dir))) {
            continue;
        }
        std::error_code kind_error;
        if (!it->is_regular_file(kind_error)) {
            continue;
        }
        const auto modified = modified_seconds(path);
        if (modified && now - *modified <= max_age_s) {
            found.emplace_back(*modified, path);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    if (found.size() > limit) {
        found.resize(limit);
    }
    std::vector<fs::path> paths;
    for (auto& [modified, path] : found) {
        paths.push_back(std::move(path));
    }
    return paths;
}

fs::path CursorMonitor::default_base_dir() {
    return expand_home("~/.cursor/projects");
}

CursorMonitor::CursorMonitor(fs::path config_dir, QObject* parent, fs::path base_dir, Clock clock)
    : BaseAgentMonitor(QStringLiteral("cursor"), std::move(config_dir), parent),
      base_dir_(std::move(base_dir)),
      clock_(clock ? std::move(clock) : Clock(wall_seconds)) {}

CursorMonitor::~CursorMonitor() {
    retire_worker();
}

std::size_t CursorMonitor::reader_count() const {
    return readers_.size();
}

void CursorMonitor::poll(std::optional<int> gen) {
    BaseAgentMonitor::poll(gen);
    std::error_code error;
    if (!fs::is_directory(base_dir_, error)) {
        return;
    }
    const double now = clock_();
    if (!last_scan_ || now - *last_scan_ >= RESCAN_INTERVAL_S) {
        last_scan_ = now;
        rescan();
    }
    read_transcripts(gen ? *gen : emit_generation());
}

void CursorMonitor::rescan() {
    std::vector<fs::path> recent;
    try {
        recent = recent_transcripts(base_dir_, clock_(), MAX_AGE_S, MAX_FILES);
    } catch (const std::exception& error) {
        log::debug(std::string("Cursor monitor 扫描异常: ") + error.what());
        return;
    }
    std::map<fs::path, std::unique_ptr<ByteOffsetTailer>> kept;
    for (const fs::path& path : recent) {
        if (auto found = readers_.find(path); found != readers_.end()) {
            kept.emplace(path, std::move(found->second));
            continue;
        }
        // Read from now on: what the transcript held before is history.
        auto reader = std::make_unique<ByteOffsetTailer>(path);
        reader->read_new_lines_with_cursors();
        kept.emplace(path, std::move(reader));
    }
    readers_ = std::move(kept);
}

void CursorMonitor::read_transcripts(int gen) {
    for (auto& [path, reader] : readers_) {
        for (const TailedLine& line : reader->read_new_lines_with_cursors()) {
            try {
                const Json record = json::parse(line.text);
                if (!record.is_object()) {
                    continue;
                }
                emit_unified_event(record);
                if (const std::string tool = cursor_line_tool(record); !tool.empty()) {
                    emit_tool(QString::fromStdString(tool), gen);
                }
                if (const std::string state = cursor_line_state(record); !state.empty()) {
                    emit_state(QString::fromStdString(state), gen, QString());
                }
            } catch (const std::exception&) {
                // One unreadable line costs only itself.
            }
        }
    }
}

}  // namespace pet::agent_link
