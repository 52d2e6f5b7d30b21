#include "pet/agent_link/opencode_monitor.h"

#include <exception>
#include <map>
#include <set>

#include <sys/stat.h>

#include "pet/agent_link/compact_json.h"
#include "pet/agent_link/line_state_mappers.h"
#include "pet/agent_link/opencode_event_reader.h"
#include "pet/base/logging.h"
#include "pet/base/path_checks.h"

namespace pet::agent_link {
namespace fs = std::filesystem;
using json::Json;

namespace {

struct ParsedRow {
    std::int64_t rowid;
    std::string type;
    Json data;
    std::string session;
};

}  // namespace

fs::path OpenCodeMonitor::default_database_path() {
    return expand_home("~/.local/share/opencode/opencode.db");
}

OpenCodeMonitor::OpenCodeMonitor(fs::path config_dir, QObject* parent, fs::path database)
    : BaseAgentMonitor(QStringLiteral("opencode"), std::move(config_dir), parent),
      database_(std::move(database)) {}

OpenCodeMonitor::~OpenCodeMonitor() {
    retire_worker();
}

void OpenCodeMonitor::worker_started() {
    db_ready_ = false;
    last_rowid_ = 0;
    db_file_id_.reset();
}

void OpenCodeMonitor::poll(std::optional<int> gen) {
    BaseAgentMonitor::poll(gen);
    poll_database(gen ? *gen : emit_generation());
}

void OpenCodeMonitor::poll_database(int gen) {
    struct stat info {};
    if (::stat(database_.c_str(), &info) != 0) {
        return;
    }
    const FileIdentity identity{static_cast<std::uint64_t>(info.st_dev),
                                static_cast<std::uint64_t>(info.st_ino)};
    if (identity != db_file_id_) {
        // Another file at the same path: its rows number from anew.
        db_file_id_ = identity;
        db_ready_ = false;
    }

    std::vector<ParsedRow> rows;
    std::map<std::string, bool> top_level;
    std::int64_t next_rowid = last_rowid_;
    try {
        OpenCodeEventReader reader(database_);
        const std::int64_t newest = reader.max_rowid();
        if (!db_ready_) {
            last_rowid_ = newest;
            db_ready_ = true;
            return;
        }
        // Rows taken away (a cleanup, a vacuum): numbering goes on from
        // the newest row there is, so new rows are not skipped.
        if (newest < last_rowid_) {
            last_rowid_ = newest;
            next_rowid = newest;
        }
        std::set<std::string> sessions;
        for (OpenCodeRow& row : reader.rows_after(last_rowid_, BATCH_ROWS)) {
            // Past every selected row, bad ones too: a batch of rows that
            // cannot be read must not hold the reader at one place.
            next_rowid = row.rowid;
            Json data;
            try {
                data = json::parse(row.data);
            } catch (const std::exception&) {
                continue;
            }
            if (!data.is_object()) {
                continue;
            }
            std::string session;
            if (const Json* id = json::member(data, "sessionID")) {
                session = field_text(*id);
            }
            if (!session.empty()) {
                sessions.insert(session);
            }
            rows.push_back({row.rowid, std::move(row.type), std::move(data), std::move(session)});
        }
        if (!sessions.empty()) {
            try {
                top_level = reader.top_level_sessions({sessions.begin(), sessions.end()});
            } catch (const std::exception&) {
                top_level.clear();
            }
        }
    } catch (const std::exception& error) {
        log::debug(std::string("OpenCode sqlite 读取异常: ") + error.what());
        return;
    }
    last_rowid_ = next_rowid;

    for (const ParsedRow& row : rows) {
        if (const auto found = top_level.find(row.session);
            found != top_level.end() && !found->second) {
            continue;
        }
        const Json text = compact_json(row.data);
        const std::string tool = opencode_event_tool(row.type, text);
        if (!tool.empty()) {
            emit_tool(QString::fromStdString(tool), gen);
        }
        const std::string state = opencode_event_state(row.type, text);
        if (!state.empty()) {
            emit_state(QString::fromStdString(state), gen, QString());
        }
    }
}

}  // namespace pet::agent_link
