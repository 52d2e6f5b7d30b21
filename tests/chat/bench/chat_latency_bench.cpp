// Two latencies a user feels in a chat window, measured against the
// loopback fake provider:
//   first piece: the fake's first event-stream chunk handed to its socket
//     to `delta` on the GUI thread;
//   stop: `stop()` during a stalled read to `stopped` on the GUI thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include "pet/chat/chat_service.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/process_events_until.h"

namespace {

using Clock = std::chrono::steady_clock;
using pet::chat::ChatService;
using pet::test::FakeChatProvider;
using pet::test::FakeReply;

// The head goes first; the event follows as a piece of its own.
constexpr int FIRST_CHUNK_DELAY_MS = 20;
constexpr int BOUND_MS = 10000;

pet::chat::ProviderConfig entry_for(const FakeChatProvider& fake) {
    pet::chat::ProviderConfig config("bench");
    config.base_url = fake.base_url();
    config.timeout = 30.0;
    return config;
}

const pet::json::Json ASK = pet::json::Json::array({{{"role", "user"}, {"content", "hi"}}});

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void report(const char* name, std::vector<double> samples) {
    if (samples.empty()) {
        std::printf("%-12s no samples\n", name);
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))];
    };
    std::printf("%-12s n=%zu  min %.2f ms  median %.2f ms  p95 %.2f ms  max %.2f ms\n", name,
                samples.size(), samples.front(), at(0.5), at(0.95), samples.back());
}

std::vector<double> first_piece_latency(int rounds) {
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        FakeChatProvider fake;
        fake.enqueue(pet::test::sse_answer({{"字", ""}}, "stop", FIRST_CHUNK_DELAY_MS));
        ChatService service;
        Clock::time_point delivered{};
        QObject::connect(&service, &ChatService::delta, [&](const QString&, const QString&) {
            if (delivered == Clock::time_point{}) {
                delivered = Clock::now();
            }
        });
        service.send(ASK, entry_for(fake));
        pet::testing::process_events_until([&] { return delivered != Clock::time_point{}; },
                                           BOUND_MS);
        pet::testing::process_events_until([&] { return !service.has_running_workers(); },
                                           BOUND_MS);
        const auto sent = fake.chunks_sent(0);
        if (!sent.empty() && delivered != Clock::time_point{}) {
            samples.push_back(ms_between(sent.front(), delivered));
        }
    }
    return samples;
}

std::vector<double> stop_latency(int rounds) {
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        FakeChatProvider fake;
        fake.enqueue(
            pet::test::sse_reply({pet::test::sse_delta("先", "")}, 0, FakeReply::End::Stall));
        ChatService service;
        bool piece = false;
        Clock::time_point stopped{};
        QObject::connect(&service, &ChatService::delta,
                         [&](const QString&, const QString&) { piece = true; });
        QObject::connect(&service, &ChatService::stopped,
                         [&](const QString&) { stopped = Clock::now(); });
        service.send(ASK, entry_for(fake));
        if (!pet::testing::process_events_until([&] { return piece; }, BOUND_MS)) {
            continue;
        }
        const Clock::time_point asked = Clock::now();
        service.stop();
        pet::testing::process_events_until([&] { return stopped != Clock::time_point{}; },
                                           BOUND_MS);
        pet::testing::process_events_until([&] { return !service.has_running_workers(); },
                                           BOUND_MS);
        if (stopped != Clock::time_point{}) {
            samples.push_back(ms_between(asked, stopped));
        }
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 50;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    QCoreApplication app(argc, argv);
    report("first piece", first_piece_latency(rounds));
    report("stop", stop_latency(rounds));
    return 0;
}
