// What the chat memory costs a turn on the GUI thread, over a full memory
// of 100 entries (the store's limit):
//   memory_payload: the file read, completed and the user snapshot drawn;
//   augment_for_turn: the keywords, statistics, ranking and rendering of
//     one recall, with the hits handed to the writer's queue.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>

#include "pet/base/json_state_files.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/memory_augment.h"
#include "pet/chat/memory_entry_rules.h"
#include "pet/chat/memory_payload.h"
#include "tests/support/bench_figures.h"

namespace {

using pet::json::Json;
using pet::test::BenchFigures;
using pet::test::measure_rounds;

const char* const TOPICS[] = {"咖啡", "旅行", "装修", "升级到 4.4.0", "猫粮",
                              "跑步", "电影", "做饭", "编程",         "音乐"};
const char* const LAYERS[] = {"user", "fact", "lesson", "topic"};

Json full_memory() {
    Json entries = Json::array();
    const std::string now = pet::chat::iso_text(QDateTime::currentDateTime());
    for (int i = 0; i < 100; ++i) {
        const std::string text = std::string("我最近在想") + TOPICS[i % 10] + "的事情，第" +
                                 std::to_string(i) + "条记忆 notes_" + std::to_string(i) + ".txt";
        entries.push_back({{"id", "e" + std::to_string(i)},
                           {"text", text},
                           {"source", i % 3 == 0 ? "manual" : "auto"},
                           {"layer", LAYERS[i % 4]},
                           {"created_at", now},
                           {"updated_at", now},
                           {"hits", 1 + i % 5}});
    }
    return {{"version", 1}, {"entries", entries}};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = pet::test::rounds_argument(argc, argv, 200);
    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath("memory.json").toStdString();
    pet::atomic_write_json(file, full_memory());
    pet::chat::ChatMemory memory(file);

    pet::chat::MemoryPayload payload;
    const BenchFigures load =
        measure_rounds(rounds, [&](int) { payload = pet::chat::memory_payload(memory, true); });

    std::vector<pet::chat::ChatMessage> history(1);
    const BenchFigures turn = measure_rounds(rounds, [&](int i) {
        pet::chat::augment_for_turn(payload.entries, payload.session_key, history,
                                    std::string("上次说的") + TOPICS[i % 10] + "怎么样了？",
                                    QDateTime::currentDateTime(), payload.note_hits);
    });
    memory.flush_hits(5.0);

    std::printf("memory_payload (100 entries): median %.3f ms, p95 %.3f ms, worst %.3f ms\n",
                load.median_ms, load.p95_ms, load.worst_ms);
    std::printf("augment_for_turn (100 entries): median %.3f ms, p95 %.3f ms, worst %.3f ms\n",
                turn.median_ms, turn.p95_ms, turn.worst_ms);
    return 0;
}
