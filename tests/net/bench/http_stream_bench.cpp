// How quickly the HTTP layer hands on what happens on the wire, measured
// against the loopback fake provider on its own thread:
//
// - open: from `open` being called to its return with the response head,
//   over a new loopback connection;
// - first byte: from the fake handing the first event of a stream to its
//   socket to `read` returning it on the reading thread, which was already
//   blocked in `read`;
// - close: from `close()` on another thread to a `read` blocked on a stalled
//   stream returning (with HttpError Closed).
//
// Printed per figure: the median, 90th percentile and maximum in
// microseconds.
//
//   build/tests/net/bench/http_stream_bench [--rounds N]
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "pet/net/http_stream.h"
#include "tests/support/fake_chat_provider.h"

namespace {

using Clock = std::chrono::steady_clock;
using pet::test::FakeChatProvider;
using pet::test::FakeReply;

// Long enough for the reader to be blocked in `read` when the event comes.
constexpr int EVENT_DELAY_MS = 20;

void print(const char* name, std::vector<double> micros) {
    if (micros.empty()) {
        std::printf("%-11s no samples\n", name);
        return;
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double share) {
        return micros[std::min(micros.size() - 1, static_cast<std::size_t>(share * micros.size()))];
    };
    std::printf("%-11s median %8.1f us   p90 %8.1f us   max %8.1f us   (%zu rounds)\n", name,
                at(0.5), at(0.9), micros.back(), micros.size());
}

double micros_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

pet::net::HttpRequest stream_request(const FakeChatProvider& provider) {
    pet::net::HttpRequest request;
    request.method = "POST";
    request.url = provider.base_url() + "/v1/chat/completions";
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "text/event-stream"}};
    request.body = R"({"model":"bench","stream":true,"messages":[]})";
    request.read_timeout_ms = 60000;
    return request;
}

// Also times `open` (connection, request and response head) into `opened`.
double first_byte(FakeChatProvider& provider, std::vector<double>& opened) {
    provider.enqueue(pet::test::sse_reply({pet::test::sse_delta("你好")}, EVENT_DELAY_MS,
                                          FakeReply::End::Stall));
    const Clock::time_point opening = Clock::now();
    auto response = pet::net::open(stream_request(provider));
    opened.push_back(micros_between(opening, Clock::now()));
    response->read(4096);
    const Clock::time_point returned = Clock::now();
    const auto sent = provider.chunks_sent(provider.request_count() - 1);
    response->close();
    return sent.empty() ? -1.0 : micros_between(sent.front(), returned);
}

double close_to_return(FakeChatProvider& provider) {
    provider.enqueue(pet::test::sse_reply({pet::test::sse_delta("你")}, 0, FakeReply::End::Stall));
    auto response = pet::net::open(stream_request(provider));
    response->read(4096);
    Clock::time_point closed_at;
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(EVENT_DELAY_MS));
        closed_at = Clock::now();
        response->close();
    });
    Clock::time_point returned;
    try {
        response->read(4096);
    } catch (const pet::net::HttpError&) {
    }
    returned = Clock::now();
    closer.join();
    return micros_between(closed_at, returned);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    QCoreApplication app(argc, argv);
    FakeChatProvider provider;
    // One warm-up round of each: the network thread and the first
    // connection are not what is measured.
    std::vector<double> opened;
    first_byte(provider, opened);
    close_to_return(provider);
    opened.clear();
    std::vector<double> first;
    std::vector<double> close;
    for (int i = 0; i < rounds; ++i) {
        if (const double sample = first_byte(provider, opened); sample >= 0) {
            first.push_back(sample);
        }
        close.push_back(close_to_return(provider));
    }
    print("open", opened);
    print("first byte", first);
    print("close", close);
    return 0;
}
