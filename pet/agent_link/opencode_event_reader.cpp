#include "pet/agent_link/opencode_event_reader.h"

#include <stdexcept>

#include <sqlite3.h>

namespace pet::agent_link {

struct OpenCodeEventReader::Handle {
    sqlite3* db = nullptr;
};

namespace {

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    // True for a row, false at the end.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) {
            return true;
        }
        if (result == SQLITE_DONE) {
            return false;
        }
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    std::string text(int column) const {
        const auto* bytes = sqlite3_column_text(statement_, column);
        return bytes
                   ? std::string(reinterpret_cast<const char*>(bytes),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                   : std::string();
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

OpenCodeEventReader::OpenCodeEventReader(const std::filesystem::path& database) : db_(new Handle) {
    // A plain file name, never a URI: nothing in the path changes how it
    // is opened.
    const int result = sqlite3_open_v2(database.c_str(), &db_->db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        const std::string message = db_->db ? sqlite3_errmsg(db_->db) : sqlite3_errstr(result);
        sqlite3_close(db_->db);
        delete db_;
        throw std::runtime_error(message);
    }
    sqlite3_busy_timeout(db_->db, BUSY_TIMEOUT_MS);
}

OpenCodeEventReader::~OpenCodeEventReader() {
    sqlite3_close(db_->db);
    delete db_;
}

std::int64_t OpenCodeEventReader::max_rowid() {
    Statement statement(db_->db, "SELECT max(rowid) FROM event");
    return statement.step() ? sqlite3_column_int64(statement.get(), 0) : 0;
}

std::vector<OpenCodeRow> OpenCodeEventReader::rows_after(std::int64_t after, int limit) {
    Statement statement(
        db_->db, "SELECT rowid, type, data FROM event WHERE rowid > ? ORDER BY rowid LIMIT ?");
    sqlite3_bind_int64(statement.get(), 1, after);
    sqlite3_bind_int(statement.get(), 2, limit);
    std::vector<OpenCodeRow> rows;
    while (statement.step()) {
        rows.push_back(
            {sqlite3_column_int64(statement.get(), 0), statement.text(1), statement.text(2)});
    }
    return rows;
}

std::map<std::string, bool> OpenCodeEventReader::top_level_sessions(
    const std::vector<std::string>& ids) {
    std::map<std::string, bool> top_level;
    Statement statement(db_->db, "SELECT parent_id IS NULL FROM session WHERE id = ?");
    for (const std::string& id : ids) {
        sqlite3_reset(statement.get());
        sqlite3_bind_text(statement.get(), 1, id.data(), static_cast<int>(id.size()),
                          SQLITE_TRANSIENT);
        if (statement.step()) {
            top_level[id] = sqlite3_column_int(statement.get(), 0) != 0;
        }
    }
    return top_level;
}

}  // namespace pet::agent_link
