// What reading agent events costs:
//
// - latency: from a line appended to a monitor's event file to its
//   state_event on the worker thread, the line written at a random moment
//   of the 1.5 s poll cycle (target: at most 1.6 s);
// - burst: the polls a 200 KB append takes to drain (4 expected) and the
//   time of each;
// - bridge poll: thread CPU time of one read of a directory tailer over 64
//   bridge files, each with a new line;
// - bounding: bounded_data of a 20 KB payload;
// - opencode poll: one poll of the OpenCode monitor that takes a batch of
//   200 new rows from its database (WAL, the writer's connection open);
// - cursor rescan: one poll that walks 500 Cursor projects for their
//   transcripts.
// - converger: handle_record over 32 bridge writers, per record;
// - host poll: one poll of the host monitor over 64 bridge files, each with
//   a new record (tailer, delivery ledger, signals, converged state, turn
//   tracker and the online probe, its port check stubbed).
//
//   build/tests/agent_link/bench/agent_link_bench [--rounds N]
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <time.h>

#include "pet/agent_link/agent_event_protocol.h"
#include "pet/agent_link/base_agent_monitor.h"
#include "pet/agent_link/byte_offset_tailer.h"
#include "pet/agent_link/cursor_monitor.h"
#include "pet/agent_link/dir_glob_tailer.h"
#include "pet/agent_link/kyv_monitor.h"
#include "pet/agent_link/kyv_state.h"
#include "pet/agent_link/opencode_monitor.h"
#include "pet/base/logging.h"
#include "tests/support/bench_figures.h"
#include "tests/support/opencode_db_fixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void print(const char* name, const pet::test::BenchFigures& figures, const char* unit = "ms") {
    std::printf("%-12s median %9.3f %s   p90 %9.3f %s   worst %9.3f %s\n", name, figures.median_ms,
                unit, figures.p90_ms, unit, figures.worst_ms, unit);
}

void append(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void bench_latency(const fs::path& root, int rounds) {
    pet::agent_link::BaseAgentMonitor monitor("bench", root / "latency");
    std::atomic<long long> arrived_ns{0};
    QObject::connect(&monitor, &pet::agent_link::BaseAgentMonitor::state_event,
                     [&arrived_ns](const pet::agent_link::AgentEvent&) {
                         arrived_ns = Clock::now().time_since_epoch().count();
                     });
    monitor.start();
    std::mt19937 random(3);
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        // A random moment of the poll cycle; only the wait for the event
        // is measured.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1500));
        arrived_ns = 0;
        const auto written = Clock::now();
        append(monitor.events_file(),
               "{\"event\":\"PreToolUse\",\"callId\":\"" + std::to_string(round) + "\"}\n");
        while (arrived_ns == 0 && Clock::now() - written < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        samples.push_back(std::chrono::duration<double, std::milli>(
                              Clock::time_point(Clock::duration(arrived_ns.load())) - written)
                              .count());
    }
    std::sort(samples.begin(), samples.end());
    const pet::test::BenchFigures figures{samples[samples.size() / 2],
                                          samples[samples.size() * 9 / 10],
                                          samples[samples.size() * 95 / 100], samples.back()};
    monitor.stop();
    print("latency", figures);
}

void bench_burst(const fs::path& root, int rounds) {
    const fs::path file = root / "burst.jsonl";
    std::string burst;
    for (int i = 0; i < 2000; ++i) {
        char line[101];
        std::snprintf(line, sizeof line, "{\"event\":\"PreToolUse\",\"n\":%072d}\n", i);
        burst += line;
    }
    int polls_total = 0;
    const auto figures = pet::test::measure_rounds(rounds, [&](int) {
        fs::remove(file);
        append(file, "");
        pet::agent_link::ByteOffsetTailer tailer(file);
        tailer.read_new_lines_with_cursors();
        append(file, burst);
        std::size_t lines = 0;
        int polls = 0;
        while (lines < 2000 && polls < 100) {
            lines += tailer.read_new_lines_with_cursors().size();
            ++polls;
        }
        polls_total = polls;
    });
    std::printf("burst        %zu bytes in %d polls\n", burst.size(), polls_total);
    print("burst drain", figures);
}

void bench_bridge_poll(const fs::path& root, int rounds) {
    const fs::path bridge = root / "kyv-pet-bridge";
    fs::create_directories(bridge);
    for (int i = 0; i < 64; ++i) {
        append(bridge / ("kyv-" + std::to_string(100000 + i) + ".jsonl"), "history\n");
    }
    pet::agent_link::DirGlobTailer tailer(bridge);
    tailer.read_new_lines_with_cursors();
    std::vector<double> cpu;
    const auto figures = pet::test::measure_rounds(rounds, [&](int round) {
        for (int i = 0; i < 64; ++i) {
            append(bridge / ("kyv-" + std::to_string(100000 + i) + ".jsonl"),
                   "{\"event\":\"tool/call\",\"n\":" + std::to_string(round) + "}\n");
        }
        const double before = thread_cpu_ms();
        tailer.read_new_lines_with_cursors();
        cpu.push_back(thread_cpu_ms() - before);
    });
    std::sort(cpu.begin(), cpu.end());
    std::printf(
        "bridge poll  CPU median %9.3f ms   worst %9.3f ms (64 files, appends included "
        "in wall time below)\n",
        cpu[cpu.size() / 2], cpu.back());
    print("bridge wall", figures);
}

void bench_bounding(int rounds) {
    pet::json::Json payload = pet::json::Json::object();
    for (int i = 0; i < 40; ++i) {
        payload["field" + std::to_string(i)] = std::string(480, 'a' + i % 26);
    }
    payload["errorMessage"] = std::string(600, 'e');
    std::printf("bounding     payload %zu bytes\n",
                pet::agent_event_protocol::encoded_size(payload));
    const auto figures = pet::test::measure_rounds(
        rounds * 20, [&](int) { (void)pet::agent_event_protocol::bounded_data(payload); });
    print("bounding", figures);
}

void bench_converger(int rounds) {
    pet::agent_link::KyvStateConverger converger;
    converger.set_online(true);
    const std::vector<pet::json::Json> records = {
        {{"event", "turn/start"}, {"sessionId", "s"}},
        {{"event", "tool/call"}, {"tool", "shell"}},
        {{"event", "AgentStatus"}, {"state", "working"}},
        {{"event", "approval/request"}, {"requestId", "r"}},
        {{"event", "approval/decided"}, {"requestId", "r"}},
        {{"event", "turn/end"}, {"sessionId", "s"}},
    };
    std::vector<std::string> writers;
    for (int i = 0; i < 32; ++i) {
        writers.push_back("inst:boot-" + std::to_string(i));
    }
    constexpr int PER_ROUND = 1000;
    std::size_t n = 0;
    const auto figures = pet::test::measure_rounds(rounds, [&](int) {
        for (int i = 0; i < PER_ROUND; ++i, ++n) {
            (void)converger.handle_record(records[(n / writers.size()) % records.size()],
                                          writers[n % writers.size()]);
        }
    });
    std::printf(
        "converger    median %9.3f us   p90 %9.3f us   worst %9.3f us per record "
        "(32 writers)\n",
        figures.median_ms * 1000 / PER_ROUND, figures.p90_ms * 1000 / PER_ROUND,
        figures.worst_ms * 1000 / PER_ROUND);
}

class PolledKyvMonitor : public pet::agent_link::KyvMonitor {
  public:
    using KyvMonitor::KyvMonitor;
    ~PolledKyvMonitor() override { retire_worker(); }
    void poll_now() { poll_once(); }
};

void bench_host_poll(const fs::path& root, int rounds) {
    const fs::path config = root / "host" / "pet";
    const fs::path bridge = root / "host" / "kyv-pet-bridge";
    fs::create_directories(bridge);
    const auto file = [&](int i) {
        return bridge / ("kyv-" + std::to_string(200000 + i) + ".jsonl");
    };
    for (int i = 0; i < 64; ++i) {
        append(file(i), "history\n");
    }
    pet::agent_link::KyvMonitorSetup setup;
    setup.port_serves_host = [](int) { return true; };
    PolledKyvMonitor monitor("kyv", config, nullptr, setup);
    monitor.poll_now();  // positions every file at its end
    std::vector<double> cpu;
    const auto figures = pet::test::measure_rounds(rounds, [&](int round) {
        for (int i = 0; i < 64; ++i) {
            append(file(i), "{\"event\":\"tool/call\",\"inst\":\"boot-" + std::to_string(i) +
                                "\",\"tool\":\"shell\",\"callId\":\"c" + std::to_string(round) +
                                "-" + std::to_string(i) + "\"}\n");
        }
        const double before = thread_cpu_ms();
        monitor.poll_now();
        cpu.push_back(thread_cpu_ms() - before);
    });
    std::sort(cpu.begin(), cpu.end());
    std::printf("host poll    CPU median %9.3f ms   worst %9.3f ms (64 files, 64 writers)\n",
                cpu[cpu.size() / 2], cpu.back());
    print("host wall", figures);
}

}  // namespace

pet::test::BenchFigures figures_of(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](std::size_t percent) {
        return samples[std::min(samples.size() - 1, samples.size() * percent / 100)];
    };
    return {samples[samples.size() / 2], at(90), at(95), samples.back()};
}

struct PolledOpenCode : pet::agent_link::OpenCodeMonitor {
    using OpenCodeMonitor::OpenCodeMonitor;
    void begin_worker() { worker_started(); }
    void poll_now() { poll_once(); }
};

void bench_opencode_poll(const fs::path& root, int rounds) {
    const fs::path db_path = root / "opencode.db";
    pet::testing::OpenCodeDb db(db_path, "WAL");
    db.session("top");
    db.session("child", "top");
    PolledOpenCode monitor(root / "opencode", nullptr, db_path);
    int tools = 0;
    QObject::connect(&monitor, &pet::agent_link::BaseAgentMonitor::activity_event,
                     [&tools](const pet::agent_link::AgentEvent&) { ++tools; });
    monitor.begin_worker();
    monitor.poll_now();
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        db.exec("BEGIN");
        for (int row = 0; row < pet::agent_link::OpenCodeMonitor::BATCH_ROWS; ++row) {
            const char* session = row % 4 == 0 ? "child" : "top";
            db.event("message.part.updated", std::string(R"({"sessionID":")") + session +
                                                 R"(","part":{"type":"tool","tool":"bash"}})");
        }
        db.exec("COMMIT");
        const auto start = Clock::now();
        monitor.poll_now();
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    print("opencode", figures_of(samples));
    std::printf("             (%d rows per poll, a quarter of them a sub-agent's; %d tools)\n",
                pet::agent_link::OpenCodeMonitor::BATCH_ROWS, tools);
}

void bench_cursor_rescan(const fs::path& root, int rounds) {
    const fs::path base = root / "cursor-projects";
    for (int project = 0; project < 500; ++project) {
        const fs::path folder = base / ("project-" + std::to_string(project)) / "agent-transcripts";
        fs::create_directories(folder);
        for (int chat = 0; chat < 2; ++chat) {
            append(folder / ("chat-" + std::to_string(chat) + ".jsonl"), "{\"role\":\"user\"}\n");
        }
        append(folder.parent_path() / "notes.txt", "x");
    }
    double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    struct PolledCursor : pet::agent_link::CursorMonitor {
        using CursorMonitor::CursorMonitor;
        void poll_now() { poll_once(); }
    } monitor(root / "cursor", nullptr, base, [&now] { return now; });
    const auto figures = pet::test::measure_rounds(rounds, [&](int) {
        now += pet::agent_link::CursorMonitor::RESCAN_INTERVAL_S;
        monitor.poll_now();
    });
    print("cursor", figures);
    std::printf("             (500 projects, 1000 transcripts, %zu read)\n",
                monitor.reader_count());
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = pet::test::rounds_argument(argc, argv, 20);
    const fs::path root =
        fs::temp_directory_path() / ("agent-link-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    bench_bounding(rounds);
    bench_burst(root, rounds);
    bench_bridge_poll(root, rounds);
    bench_opencode_poll(root, rounds);
    bench_cursor_rescan(root, rounds);
    // Writers beyond the 32 with a state of their own are warned about.
    pet::log::set_threshold(pet::log::Level::Error);
    bench_converger(rounds);
    bench_host_poll(root, rounds);
    bench_latency(root, rounds);
    fs::remove_all(root);
    return 0;
}
