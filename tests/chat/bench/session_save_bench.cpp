// What saving a chat session costs the thread that asks, and how many disk
// writes a streaming reply causes:
//   save: one save of a 200-message session on the caller's thread (the
//     serialisation and the hand-over to the writer, never the disk);
//   streaming: 1000 saves of one session while its last message grows, as
//     a reply arriving piece by piece does; the writer merges them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pet/chat/session_store.h"
#include "pet/chat/session_writer.h"
#include "tests/support/temp_data_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double us_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

pet::chat::ChatMessage message(const std::string& role, std::string content) {
    pet::chat::ChatMessage out;
    out.role = role;
    out.content = std::move(content);
    return out;
}

}  // namespace

int main() {
    pet::testing::TempDataDir data;
    pet::chat::SessionStore store(data.config_home());

    pet::chat::ChatSession session = store.create("bench", "p", "你是一只桌宠。");
    for (int i = 0; i < 200; ++i) {
        session.messages.push_back(
            message(i % 2 ? "assistant" : "user",
                    "第" + std::to_string(i) + "句：" + std::string(300, 'x')));
    }
    std::vector<double> samples;
    for (int i = 0; i < 200; ++i) {
        const auto start = Clock::now();
        store.save(session);
        samples.push_back(us_between(start, Clock::now()));
    }
    store.flush(30.0);
    std::sort(samples.begin(), samples.end());
    std::printf(
        "save of a 200-message session on the caller's thread: median %.0f us, "
        "p95 %.0f us, max %.0f us\n",
        samples[samples.size() / 2], samples[samples.size() * 95 / 100], samples.back());

    pet::chat::ChatSession reply = store.create("bench", "p", "");
    reply.messages.push_back(message("user", "讲个故事"));
    reply.messages.push_back(message("assistant", ""));
    store.save(reply);
    store.flush(30.0);
    const auto writer = pet::chat::registered_session_writer(store.root());
    const auto writes_before = writer->disk_operations();
    const auto start = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        reply.messages.back().content += "字";
        store.save(reply);
    }
    const double submit_us = us_between(start, Clock::now());
    store.flush(30.0);
    std::printf(
        "1000 saves during a reply: %llu disk writes, %.0f us on the caller's thread "
        "in all\n",
        static_cast<unsigned long long>(writer->disk_operations() - writes_before), submit_us);
    return pet::chat::close_all_writers(30.0, true) ? 0 : 1;
}
