// What one agent state costs the GUI thread in the link manager: the whole
// pipeline (generation gate, writer bookkeeping with its fold, marks, the
// turn's end timer, the debounce) for one state event of a custom agent
// whose bridge already holds the bound of 128 writer entries. The surface
// does nothing, so the figure is the manager's own.
//
//   build/tests/agent_link/bench/agent_link_manager_bench [--rounds N]
#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "pet/agent_link/agent_link_manager.h"
#include "pet/agent_link/base_agent_monitor.h"
#include "pet/agent_link/link_surface.h"
#include "pet/config/config.h"
#include "pet/config/credential_store.h"
#include "tests/support/bench_figures.h"

namespace {

namespace fs = std::filesystem;
using pet::json::Json;

class NoCredentials final : public pet::CredentialStore {
  public:
    bool available() override { return false; }
    std::string get(const std::string&) override { return {}; }
    bool set(const std::string&, const std::string&) override { return false; }
    bool remove(const std::string&) override { return true; }
};

class QuietSurface final : public pet::agent_link::LinkSurface {
  public:
    std::optional<bool> visible() const override { return true; }
    bool offers_show_bubble() const override { return true; }
    QStringList acts() const override {
        return {QStringLiteral("写代码"), QStringLiteral("轻快记录")};
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = pet::test::rounds_argument(argc, argv, 2000);
    const fs::path root =
        fs::temp_directory_path() /
        ("link-manager-bench-" + std::to_string(QCoreApplication::applicationPid()));
    fs::create_directories(root);
    {
        auto cfg =
            std::make_shared<pet::Config>(root, std::string(), std::make_shared<NoCredentials>());
        cfg->set("agent_link",
                 Json{{"bench", true},
                      {"custom_agents",
                       Json::array({Json{{"key", "bench"},
                                         {"name", "Bench"},
                                         {"path", (root / "bench.jsonl").string()}}})}});
        QuietSurface surface;
        pet::agent_link::AgentLinkManagerDeps deps;
        deps.surface = &surface;
        deps.cfg = cfg;
        pet::agent_link::AgentLinkManager manager(std::move(deps));
        pet::agent_link::BaseAgentMonitor* monitor = manager.monitor(QStringLiteral("bench"));
        const int gen = monitor->emit_generation();
        const auto state = [&](int writer, const char* word) {
            emit monitor->state_event(
                pet::agent_link::AgentEvent{QStringLiteral("bench"),
                                            pet::agent_link::AgentEventKind::State,
                                            gen,
                                            QString::fromLatin1(word),
                                            {},
                                            QStringLiteral("inst:%1").arg(writer)});
        };
        for (int writer = 0; writer < 128; ++writer) {
            state(writer, writer % 2 ? "idle" : "working");
        }
        const pet::test::BenchFigures figures = pet::test::measure_rounds(
            rounds, [&](int round) { state(round % 128, round % 3 ? "working" : "idle"); });
        std::printf("one state event, 128 writers: median %.4f ms   p90 %.4f ms   worst %.4f ms\n",
                    figures.median_ms, figures.p90_ms, figures.worst_ms);
        manager.shutdown();
    }
    fs::remove_all(root);
    return 0;
}
