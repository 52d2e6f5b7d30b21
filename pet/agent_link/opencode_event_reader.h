// OpenCode keeps its events in a SQLite database that it writes all the
// time; the pet only reads it. Each read opens the file read-only with a
// short busy wait, takes what it needs and closes it again, so the pet
// never holds OpenCode's writer up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pet::agent_link {

struct OpenCodeRow {
    std::int64_t rowid = 0;
    std::string type;
    std::string data;  // JSON text as stored
};

class OpenCodeEventReader {
  public:
    static constexpr int BUSY_TIMEOUT_MS = 250;

    // Opens read-only; throws std::runtime_error with SQLite's message.
    explicit OpenCodeEventReader(const std::filesystem::path& database);
    ~OpenCodeEventReader();
    OpenCodeEventReader(const OpenCodeEventReader&) = delete;
    OpenCodeEventReader& operator=(const OpenCodeEventReader&) = delete;

    // The highest rowid of `event`; 0 for an empty table.
    std::int64_t max_rowid();
    // Rows after `after`, in rowid order, at most `limit`.
    std::vector<OpenCodeRow> rows_after(std::int64_t after, int limit);
    // For each known id: whether it is a top-level session (no parent).
    std::map<std::string, bool> top_level_sessions(const std::vector<std::string>& ids);

  private:
    struct Handle;
    Handle* db_;
};

}  // namespace pet::agent_link
