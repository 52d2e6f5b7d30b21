// An OpenCode event database as OpenCode lays it out (the tables and
// columns the pet reads), written by the test through SQLite.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include <sqlite3.h>

namespace pet::testing {

class OpenCodeDb {
  public:
    // `journal`: "WAL" or "DELETE" (the rollback journal).
    OpenCodeDb(const std::filesystem::path& path, const std::string& journal) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        exec("PRAGMA journal_mode=" + journal);
        exec("CREATE TABLE IF NOT EXISTS session (id TEXT PRIMARY KEY, parent_id TEXT)");
        exec("CREATE TABLE IF NOT EXISTS event (type TEXT NOT NULL, data TEXT NOT NULL)");
    }
    ~OpenCodeDb() { sqlite3_close(db_); }
    OpenCodeDb(const OpenCodeDb&) = delete;
    OpenCodeDb& operator=(const OpenCodeDb&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "sqlite error";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }
    void session(const std::string& id, const std::string& parent = {}) {
        insert("INSERT INTO session VALUES (?, " + std::string(parent.empty() ? "NULL" : "?") + ")",
               id, parent);
    }
    void event(const std::string& type, const std::string& data) {
        insert("INSERT INTO event (type, data) VALUES (?, ?)", type, data);
    }

  private:
    void insert(const std::string& sql, const std::string& first, const std::string& second) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, first.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_bind_parameter_count(statement) > 1) {
            sqlite3_bind_text(statement, 2, second.c_str(), -1, SQLITE_TRANSIENT);
        }
        const int result = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (result != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
    }

    sqlite3* db_ = nullptr;
};

}  // namespace pet::testing
