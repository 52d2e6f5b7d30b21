// The time prompt assembly adds to every chat turn on the GUI thread:
// build_messages with a memory payload of 100 entries (recall ranks them
// all) and 40 messages of history. Target: well under 5 ms per call.
//   build/tests/chat/bench/prompt_build_bench [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "pet/chat/chat_message.h"
#include "pet/chat/chat_settings.h"
#include "pet/chat/memory_payload.h"
#include "pet/chat/prompt_builder.h"

namespace {

using Clock = std::chrono::steady_clock;
using pet::json::Json;

const char* const TOPICS[] = {"草莓蛋糕",   "周末爬山", "学习日语", "养了一只猫", "喜欢下雨天",
                              "在准备考研", "不吃辣",   "住在北京", "是程序员",   "喜欢听爵士乐"};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 500;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    const QTimeZone zone(8 * 3600);
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 5), zone);

    pet::chat::MemoryPayload memory;
    memory.session_key = "/bench/memory.json";
    memory.text =
        "【关于用户的记忆】以下是用户的偏好与习惯，回答时自然参考，不要逐字复述。\n- 我不吃辣";
    for (int i = 0; i < 100; ++i) {
        const std::string when = now.addDays(-(i % 30)).toString(Qt::ISODate).toStdString();
        memory.entries.push_back(
            {{"id", "e" + std::to_string(i)},
             {"text", std::string("我") + TOPICS[i % 10] + "，第" + std::to_string(i) + "条记忆"},
             {"source", i % 3 == 0 ? "manual" : "auto"},
             {"layer", i % 4 == 0 ? "topic" : "fact"},
             {"updated_at", when},
             {"created_at", when},
             {"hits", 1 + i % 5}});
    }
    std::vector<pet::chat::ChatMessage> history;
    for (int i = 0; i < 40; ++i) {
        pet::chat::ChatMessage message;
        message.role = i % 2 == 0 ? "user" : "assistant";
        message.content = std::string("聊到") + TOPICS[i % 10] + "的时候，" + std::string(200, 'x');
        message.created_at =
            now.addSecs(-3600 + i * 60).toUTC().toString(Qt::ISODate).toStdString();
        history.push_back(message);
    }
    const pet::chat::ChatSettings settings;
    const pet::chat::PromptBuilder builder(std::nullopt, zone);
    pet::chat::PromptTurn turn;
    turn.now = now;
    turn.memory = memory;

    std::vector<double> ms;
    std::size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        const Json messages =
            builder.build_messages(settings, "bench", history, "周末去爬山带草莓蛋糕吗", turn);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        sink += messages.size();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("build_messages, 100 memory entries, 40 history messages, %d rounds (%zu)\n",
                rounds, sink / static_cast<std::size_t>(rounds));
    std::printf("  median %.3f ms, p95 %.3f ms, max %.3f ms (target well under 5 ms)\n",
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    return 0;
}
