// The host monitor over a bridge directory that real writer processes
// append to, with the host's port held by a loopback listener.
#include "pet/agent_link/kyv_monitor.h"

#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pet/platform/tcp_listeners.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/process_events_until.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace pet::agent_link;
using pet::json::Json;
using pet::testing::ChildProcess;
using pet::testing::poll_until;
using pet::testing::process_events_until;

// Several polls of 1.5 s on a busy machine.
constexpr int BOUND_MS = 20000;

// A host process's bridge: appends every complete line that the test puts
// in its inbox to `kyv-<pid>.jsonl`, as the plug-in inside the host would.
PET_TEST_CHILD(bridge_writer) {
    const fs::path file = fs::path(args.at(0)) / ("kyv-" + std::to_string(::getpid()) + ".jsonl");
    const fs::path inbox = args.at(1);
    std::ofstream(file, std::ios::app).flush();
    std::size_t done = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(inbox, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::size_t end = text.rfind('\n');
        if (end != std::string::npos && end + 1 > done) {
            std::ofstream out(file, std::ios::binary | std::ios::app);
            out << text.substr(done, end + 1 - done);
            CHILD_CHECK(out.flush());
            done = end + 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

struct Writer {
    ChildProcess process;
    fs::path inbox;
    fs::path file;

    void say(const Json& record) const {
        std::ofstream(inbox, std::ios::app) << record.dump() << "\n";
    }
};

// Something listening on a free loopback port until closed.
class Listener {
  public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(fd_, 128) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~Listener() { close(); }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// What reached the GUI thread.
struct Seen {
    std::vector<std::string> edges;  // "from>to@source"
    std::vector<int> edge_gens;
    std::vector<std::string> raw_events;
    int approvals = 0;
    std::vector<Json> attested;
    std::vector<QString> retired;
    std::vector<KyvTurnStarted> started;
    std::vector<KyvTurnCompleted> completed;
    std::vector<std::pair<QString, QString>> messages;

    void watch(KyvMonitor& monitor, QObject& context) {
        QObject::connect(
            &monitor, &KyvMonitor::kyv_state_changed, &context,
            [this](const QString& from, const QString& to, const QString& source, int gen) {
                edges.push_back(from.toStdString() + ">" + to.toStdString() + "@" +
                                source.toStdString());
                edge_gens.push_back(gen);
            });
        QObject::connect(&monitor, &KyvMonitor::raw_record, &context,
                         [this](const QString&, const Json& record) {
                             raw_events.push_back(record.value("event", ""));
                         });
        QObject::connect(&monitor, &KyvMonitor::approval_requested, &context,
                         [this](const QString&, const Json&) { ++approvals; });
        QObject::connect(
            &monitor, &KyvMonitor::bridge_owner_attested, &context,
            [this](const QString&, const Json& record) { attested.push_back(record); });
        QObject::connect(&monitor, &KyvMonitor::kyv_scope_retired, &context,
                         [this](const QString& owner, int) { retired.push_back(owner); });
        QObject::connect(
            &monitor, &KyvMonitor::kyv_turn_started, &context,
            [this](const QString&, const KyvTurnStarted& turn) { started.push_back(turn); });
        QObject::connect(
            &monitor, &KyvMonitor::kyv_turn_completed, &context,
            [this](const QString&, const KyvTurnCompleted& turn) { completed.push_back(turn); });
        QObject::connect(&monitor, &KyvMonitor::kyv_user_message, &context,
                         [this](const QString& session, const QString& text, int) {
                             messages.emplace_back(session, text);
                         });
    }
    long raw(const std::string& event) const {
        return std::count(raw_events.begin(), raw_events.end(), event);
    }
};

class KyvMonitorTest : public pet::testing::DataDirTest {
  protected:
    KyvMonitorTest() { fs::create_directories(bridge_); }

    Writer start_writer(const std::string& name) {
        const fs::path inbox = data_.root() / (name + ".inbox");
        std::ofstream(inbox).flush();
        ChildProcess process =
            ChildProcess::start("bridge_writer", {bridge_.string(), inbox.string()});
        const fs::path file = bridge_ / ("kyv-" + std::to_string(process.pid()) + ".jsonl");
        EXPECT_TRUE(poll_until([&] { return fs::exists(file); }, 20.0));
        return Writer{std::move(process), inbox, file};
    }

    // The host counts as online while the test's listener answers; the
    // machine's own ports are left out.
    KyvMonitorSetup setup() const {
        KyvMonitorSetup setup;
        setup.port_serves_host = [port = listener_.port()](int candidate) {
            return candidate == port && pet::platform::loopback_port_answers(candidate, 0.5);
        };
        return setup;
    }

    fs::path config_dir_ = data_.root() / "config" / "kyv-pet-standalone";
    fs::path bridge_ = data_.root() / "config" / "kyv-pet-bridge";
    Listener listener_;
    pet::testing::ScopedEnv port_env_{"KYV_PORT", std::to_string(listener_.port())};
    QObject context_;
    Seen seen_;
};

TEST_F(KyvMonitorTest, OneWritersIdleKeepsAnothersApprovalAndACopiedRequestOnlyAttests) {
    Writer a = start_writer("a");
    Writer b = start_writer("b");
    KyvMonitor monitor("kyv", config_dir_, nullptr, setup());
    EXPECT_EQ(monitor.bridge_dir(), bridge_);
    seen_.watch(monitor, context_);
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(process_events_until([&] { return !seen_.edges.empty(); }, BOUND_MS));
    EXPECT_EQ(seen_.edges[0], ">idle@");
    EXPECT_EQ(seen_.edge_gens[0], monitor.emit_generation());

    const Json request = {{"event", "approval/request"}, {"sessionId", "S1"}, {"requestId", "r1"}};
    a.say(request);
    ASSERT_TRUE(process_events_until([&] { return seen_.edges.size() >= 2; }, BOUND_MS));
    EXPECT_EQ(seen_.edges[1], "idle>waiting_approval@approval/request");

    b.say(request);
    ASSERT_TRUE(process_events_until([&] { return !seen_.attested.empty(); }, BOUND_MS));
    const std::string scope = seen_.attested[0].value("_scope", "");
    EXPECT_NE(scope.find(b.file.filename().string()), std::string::npos) << scope;

    b.say({{"event", "AgentStatus"}, {"state", "idle"}});
    ASSERT_TRUE(process_events_until([&] { return seen_.raw("AgentStatus") == 1; }, BOUND_MS));
    process_events_until([] { return false; }, 200);
    EXPECT_EQ(seen_.approvals, 1);
    EXPECT_EQ(seen_.attested.size(), 1u);
    EXPECT_EQ(seen_.edges.size(), 2u);
    monitor.stop();
}

TEST_F(KyvMonitorTest, ATurnToldByTwoWritersStartsOnceAndEndsWithOneIdentity) {
    Writer a = start_writer("a");
    Writer b = start_writer("b");
    KyvMonitor monitor("kyv", config_dir_, nullptr, setup());
    seen_.watch(monitor, context_);
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(process_events_until([&] { return !seen_.edges.empty(); }, BOUND_MS));

    const Json start = {{"event", "turn/start"}, {"sessionId", "S"}, {"sourceTurn", "7"}};
    Json from_a = start;
    from_a["inst"] = "boot-a";
    Json from_b = start;
    from_b["inst"] = "boot-b";
    a.say(from_a);
    ASSERT_TRUE(process_events_until([&] { return seen_.started.size() == 1; }, BOUND_MS));
    EXPECT_EQ(seen_.started[0].owner, "inst:boot-a");
    EXPECT_EQ(seen_.started[0].gen, monitor.emit_generation());
    b.say(from_b);
    a.say({{"event", "user/message"}, {"inst", "boot-a"}, {"sessionId", "S"}, {"text", "继续"}});
    ASSERT_TRUE(process_events_until([&] { return !seen_.messages.empty(); }, BOUND_MS));
    EXPECT_EQ(seen_.messages[0], std::make_pair(QString("S"), QString("继续")));

    from_a["event"] = "turn/end";
    from_b["event"] = "turn/end";
    a.say(from_a);
    b.say(from_b);
    ASSERT_TRUE(process_events_until([&] { return seen_.completed.size() == 2; }, BOUND_MS));
    EXPECT_EQ(seen_.completed[0].identity, seen_.completed[1].identity);
    EXPECT_EQ(seen_.completed[0].source_event, "turn/end");
    // B's copy of the start was known for a copy; the person's message
    // inside the turn starts thinking again but takes no new turn.
    EXPECT_EQ(seen_.started.size(), 2u);
    EXPECT_EQ(seen_.edges,
              (std::vector<std::string>{">idle@", "idle>thinking@", "thinking>success@"}));
    monitor.stop();
}

TEST_F(KyvMonitorTest, AWriterKilledWhileWorkingIsRetiredToIdleAndNeverSucceeds) {
    Writer a = start_writer("a");
    KyvMonitorSetup accelerated = setup();
    accelerated.dead_writer_probe_every = 2;
    KyvMonitor monitor("kyv", config_dir_, nullptr, accelerated);
    seen_.watch(monitor, context_);
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(process_events_until([&] { return !seen_.edges.empty(); }, BOUND_MS));
    a.say({{"event", "AgentStatus"}, {"state", "working"}});
    ASSERT_TRUE(process_events_until([&] { return seen_.edges.size() >= 2; }, BOUND_MS));
    EXPECT_EQ(seen_.edges[1], "idle>working@");

    a.process.kill();
    ASSERT_EQ(a.process.wait_for(10.0), 128 + 9);
    ASSERT_TRUE(process_events_until([&] { return !seen_.retired.empty(); }, BOUND_MS));
    EXPECT_NE(seen_.retired[0].toStdString().find(a.file.filename().string()), std::string::npos);
    EXPECT_EQ(seen_.edges.back(), "working>idle@");
    for (const auto& edge : seen_.edges) {
        EXPECT_EQ(edge.find(">success"), std::string::npos) << edge;
    }
    monitor.stop();
}

TEST_F(KyvMonitorTest, AWriterWhoseLifeCannotBeToldKeepsItsStateHoweverOftenItIsProbed) {
    Writer a = start_writer("a");
    KyvMonitorSetup setup = this->setup();
    setup.dead_writer_probe_every = 1;
    auto probes = std::make_shared<std::atomic<int>>(0);
    setup.writer_liveness = [probes](long long) {
        ++*probes;
        return pet::platform::Liveness::Unknown;
    };
    KyvMonitor monitor("kyv", config_dir_, nullptr, setup);
    seen_.watch(monitor, context_);
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(process_events_until([&] { return !seen_.edges.empty(); }, BOUND_MS));
    a.say({{"event", "approval/request"}, {"requestId", "r"}});
    ASSERT_TRUE(process_events_until([&] { return *probes >= 3; }, BOUND_MS));
    process_events_until([] { return false; }, 200);
    EXPECT_TRUE(seen_.retired.empty());
    EXPECT_EQ(seen_.edges.back(), "idle>waiting_approval@approval/request");
    monitor.stop();
}

TEST_F(KyvMonitorTest, AFailingOnlineProbeCountsAsOffline) {
    KyvMonitorSetup setup;
    setup.port_serves_host = [](int) -> bool { throw std::runtime_error("probe broke"); };
    pet::testing::CapturedLog log;
    KyvMonitor monitor("kyv", config_dir_, nullptr, setup);
    seen_.watch(monitor, context_);
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(process_events_until([&] { return !seen_.edges.empty(); }, BOUND_MS));
    EXPECT_EQ(seen_.edges[0], ">offline@");
    EXPECT_EQ(log.matching("KYV 在线探测异常: probe broke").size(), 1u);
    monitor.stop();
}

TEST_F(KyvMonitorTest, AnOfflineHostStartsOfflineAndItsTurnEndIsOnlyARawRecord) {
    Writer a = start_writer("a");
    listener_.close();
    KyvMonitor monitor("kyv", config_dir_, nullptr, setup());
    seen_.watch(monitor, context_);
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(process_events_until([&] { return !seen_.edges.empty(); }, BOUND_MS));
    EXPECT_EQ(seen_.edges[0], ">offline@");

    a.say({{"event", "turn/end"}, {"sessionId", "S"}, {"step", "x"}});
    a.say({{"event", "turn/start"}, {"sessionId", "S"}, {"step", "y"}});
    ASSERT_TRUE(process_events_until([&] { return seen_.raw("turn/start") == 1; }, BOUND_MS));
    EXPECT_EQ(seen_.raw("turn/end"), 1);
    EXPECT_TRUE(seen_.completed.empty());
    EXPECT_TRUE(seen_.started.empty());
    EXPECT_EQ(seen_.edges.size(), 1u);
    monitor.stop();
}

TEST(KyvProbeWindow, TenBusyWritersAreProbedEightAtATimeRoundTheList) {
    std::vector<std::string> writers;
    for (int i = 1; i <= 10; ++i) {
        writers.push_back(std::to_string(i));
    }
    std::size_t cursor = 0;
    using Window = std::vector<std::string>;
    EXPECT_EQ(rotated_probe_window(writers, cursor, 8),
              (Window{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(rotated_probe_window(writers, cursor, 8),
              (Window{"9", "10", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(rotated_probe_window(writers, cursor, 8),
              (Window{"7", "8", "9", "10", "1", "2", "3", "4"}));
    // A list that fits is probed whole and starts the rotation over.
    EXPECT_EQ(rotated_probe_window(Window{"a", "b"}, cursor, 8), (Window{"a", "b"}));
    EXPECT_EQ(cursor, 0u);
}

}  // namespace
