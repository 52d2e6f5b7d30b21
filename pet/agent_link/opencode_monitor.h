// OpenCode reaches the pet through its own event database, read only:
// each poll takes the rows added since the last one (at most a batch) and
// turns them into link states and tools. Events that existed before the
// worker started, or before the database file was replaced, are never
// replayed; sub-agents' sessions are not the user's turn and are skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "pet/agent_link/base_agent_monitor.h"
#include "pet/agent_link/line_tailer.h"

namespace pet::agent_link {

class OpenCodeMonitor : public BaseAgentMonitor {
    Q_OBJECT

  public:
    static constexpr int BATCH_ROWS = 200;

    // .local/share/opencode/opencode.db in the user's home.
    static std::filesystem::path default_database_path();

    explicit OpenCodeMonitor(std::filesystem::path config_dir, QObject* parent = nullptr,
                             std::filesystem::path database = default_database_path());
    ~OpenCodeMonitor() override;

    const std::filesystem::path& database_path() const { return database_; }

  protected:
    void worker_started() override;
    void poll(std::optional<int> gen) override;

  private:
    void poll_database(int gen);

    const std::filesystem::path database_;
    std::int64_t last_rowid_ = 0;
    bool db_ready_ = false;
    std::optional<FileIdentity> db_file_id_;
};

}  // namespace pet::agent_link
