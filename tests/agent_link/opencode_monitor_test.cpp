// OpenCode's event database read as OpenCode leaves it: in either journal
// mode, with its writer's connection open, rows of sub-agents, rows that
// cannot be read and a database file replaced at the same path.
#include "pet/agent_link/opencode_monitor.h"

#include <QObject>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/opencode_db_fixture.h"
#include "tests/support/temp_data_dir.h"

namespace pet::agent_link {
namespace {

namespace fs = std::filesystem;
using pet::testing::OpenCodeDb;

class PolledOpenCode : public OpenCodeMonitor {
  public:
    PolledOpenCode(const fs::path& config_dir, const fs::path& database)
        : OpenCodeMonitor(config_dir, nullptr, database) {
        // What the monitor said, in order, as "state:…" and "tool:…".
        QObject::connect(this, &BaseAgentMonitor::state_event, [this](const AgentEvent& event) {
            said.push_back("state:" + event.state.toStdString());
        });
        QObject::connect(this, &BaseAgentMonitor::activity_event, [this](const AgentEvent& event) {
            said.push_back("tool:" + event.tool.toStdString());
        });
    }
    void begin_worker() { worker_started(); }
    std::vector<std::string> poll_now() {
        said.clear();
        poll_once();
        return said;
    }
    std::vector<std::string> said;
};

std::string part(const std::string& session, const std::string& fields) {
    return R"({"sessionID":")" + session + R"(","part":{)" + fields + "}}";
}

using Said = std::vector<std::string>;

class OpenCodeTest : public pet::testing::DataDirTest,
                     public ::testing::WithParamInterface<const char*> {
  protected:
    fs::path db_path_ = data_.root() / "opencode.db";
};

TEST_P(OpenCodeTest, NewRowsBecomeStatesAndToolsOnlyForTopLevelSessions) {
    OpenCodeDb db(db_path_, GetParam());
    db.session("top");
    db.session("child", "top");
    db.event("message.updated", R"({"sessionID":"top","info":{"role":"user"}})");
    PolledOpenCode monitor(data_.root() / "pet", db_path_);
    monitor.begin_worker();
    EXPECT_EQ(monitor.poll_now(), Said{}) << "rows from before the start are history";

    db.event("message.updated", R"({"sessionID":"top","info":{"role":"user"}})");
    db.event("message.part.updated", part("top", R"("type":"step-start")"));
    db.event("message.part.updated", part("top", R"("type":"tool","tool":"bash")"));
    db.event("message.part.updated", part("child", R"("type":"tool","tool":"grep")"));
    db.event("message.part.updated", part("child", R"("type":"reasoning")"));
    db.event("message.part.updated", part("top", R"("type":"step-finish","reason":"tool-calls")"));
    db.event("message.part.updated", part("unknown", R"("type":"reasoning")"));
    db.event("message.part.updated", part("top", R"("type":"step-finish","reason":"stop")"));
    EXPECT_EQ(monitor.poll_now(), (Said{"state:thinking", "state:working", "tool:bash",
                                        "state:thinking", "state:idle"}));
    EXPECT_EQ(monitor.poll_now(), Said{});

    // A new worker fixes its starting row again.
    db.event("session.created", R"({"sessionID":"top"})");
    monitor.begin_worker();
    EXPECT_EQ(monitor.poll_now(), Said{});
    db.event("session.created", R"({"sessionID":"top"})");
    EXPECT_EQ(monitor.poll_now(), Said{"state:idle"});
}

// Rows that cannot be read are passed over, however many: the good row
// after them arrives within the polls their batches take.
TEST_P(OpenCodeTest, BadRowsNeverHoldTheReaderAtOnePlace) {
    OpenCodeDb db(db_path_, GetParam());
    PolledOpenCode monitor(data_.root() / "pet", db_path_);
    monitor.begin_worker();
    monitor.poll_now();
    db.exec("BEGIN");
    for (int row = 0; row < 250; ++row) {
        db.event("message.part.updated", row % 2 ? "not json" : "[1]");
    }
    db.exec("COMMIT");
    db.event("message.part.updated", part("top", R"("type":"step-start")"));
    EXPECT_EQ(monitor.poll_now(), Said{}) << "the first 200";
    EXPECT_EQ(monitor.poll_now(), Said{"state:working"});

    // Rows taken away: numbering starts again below where the reader was.
    db.exec("DELETE FROM event");
    EXPECT_EQ(monitor.poll_now(), Said{});
    db.event("message.part.updated", part("top", R"("type":"reasoning")"));
    EXPECT_EQ(monitor.poll_now(), Said{"state:thinking"});
}

TEST_P(OpenCodeTest, AReplacedDatabaseFileIsReadFromItsNewestRowOn) {
    {
        OpenCodeDb db(db_path_, GetParam());
        db.event("session.created", R"({"sessionID":"a"})");
    }
    PolledOpenCode monitor(data_.root() / "pet", db_path_);
    monitor.begin_worker();
    monitor.poll_now();

    const fs::path fresh = data_.root() / "fresh.db";
    {
        OpenCodeDb db(fresh, "DELETE");
        for (int row = 0; row < 5; ++row) {
            db.event("session.created", R"({"sessionID":"b"})");
        }
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::remove(db_path_.string() + suffix);
    }
    fs::rename(fresh, db_path_);
    EXPECT_EQ(monitor.poll_now(), Said{}) << "the new file's rows are history too";
    OpenCodeDb db(db_path_, GetParam());
    db.event("message.part.updated", part("b", R"("type":"step-start")"));
    EXPECT_EQ(monitor.poll_now(), Said{"state:working"});
}

using OpenCodeFiles = pet::testing::DataDirTest;

TEST_F(OpenCodeFiles, NoDatabaseOrABrokenOneSaysNothing) {
    const fs::path db_path_ = data_.root() / "opencode.db";
    PolledOpenCode monitor(data_.root() / "pet", db_path_);
    monitor.begin_worker();
    EXPECT_EQ(monitor.poll_now(), Said{});
    data_.write_file("opencode.db", "not a database");
    EXPECT_EQ(monitor.poll_now(), Said{});
    EXPECT_EQ(monitor.poll_now(), Said{});
}

INSTANTIATE_TEST_SUITE_P(Journals, OpenCodeTest, ::testing::Values("WAL", "DELETE"));

}  // namespace
}  // namespace pet::agent_link
