// What one resolution frame costs against a full table of pending
// interactions (as many as the alert queue holds): the frame that closes
// the entry registered last (the whole table scanned, one alert resolved)
// and a stale frame that matches nothing.
//
//   build/tests/agent_link/bench/pending_interactions_bench [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "pet/agent_link/pending_interactions.h"
#include "pet/base/logging.h"
#include "tests/support/bench_figures.h"

namespace {

using namespace pet::agent_link;
using Clock = std::chrono::steady_clock;

constexpr std::size_t TABLE = 64;  // the alert queue's limit

class QuietAlerts : public LinkAlerts {
  public:
    bool presentation_ready() const override { return true; }
    bool show_alert(const AlertSpec&) override { return true; }
    void resolve_alert(const QString&) override {}
    void clear_alerts() override {}
};

InteractionRequest request(std::size_t i) {
    InteractionRequest r;
    r.agent = "kyv";
    r.text = QStringLiteral("KYV 有审批等你决定，请到 KYV 界面处理～");
    r.ids.rpc_id = QStringLiteral("rpc-%1").arg(i);
    r.ids.call_id = QStringLiteral("call-%1").arg(i);
    r.session = QStringLiteral("session-%1").arg(i % 8);
    r.owner = QStringLiteral("inst:%1").arg(i % 4);
    return r;
}

void print(const char* name, const std::vector<double>& samples_us) {
    std::vector<double> sorted = samples_us;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-14s median %8.2f us   p90 %8.2f us   worst %8.2f us\n", name,
                sorted[sorted.size() / 2], sorted[sorted.size() * 9 / 10], sorted.back());
}

}  // namespace

int main(int argc, char** argv) {
    pet::log::set_threshold(pet::log::Level::Warning);
    const int rounds = pet::test::rounds_argument(argc, argv, 2000);
    QuietAlerts alerts;
    double now = 0.0;
    PendingInteractions table(
        alerts, [&now] { return now += 0.001; }, TABLE);
    for (std::size_t i = 0; i < TABLE; ++i) {
        table.register_interaction(request(i));
    }
    const std::size_t last = TABLE - 1;
    const pet::json::Json closing{
        {"callId", QStringLiteral("call-%1").arg(last).toStdString()},
        {"sessionId", QStringLiteral("session-%1").arg(last % 8).toStdString()}};
    const pet::json::Json stale{{"rpcId", "gone"}, {"sessionId", "session-0"}};

    std::vector<double> close_us;
    std::vector<double> stale_us;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        const bool closed = table.on_approval_resolved("kyv", closing).has_value();
        close_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        start = Clock::now();
        (void)table.on_approval_resolved("kyv", stale);
        stale_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!closed || table.entries().size() != TABLE - 1) {
            std::fprintf(stderr, "the frame did not close its entry\n");
            return 1;
        }
        table.register_interaction(request(last));
    }
    std::printf("one resolution frame against %zu pending interactions, %d rounds\n", TABLE,
                rounds);
    print("closing frame", close_us);
    print("stale frame", stale_us);
    return 0;
}
