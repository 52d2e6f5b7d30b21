// What opening a 2,000-message conversation costs the GUI thread: the
// timeline's load (its last page of bubbles with their thinking restored)
// and the relayout of the next event-loop turn, in a shown window of the
// chat window's size. Target: under 150 ms. Run by hand, never by CTest:
//   build/tests/chat_windows/bench/chat_timeline_load_bench [--rounds N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>

#include "pet/chat/chat_message.h"
#include "pet/chat_windows/chat_timeline.h"

namespace {

using namespace pet::chat_windows::modern;

std::vector<pet::chat::ChatMessage> conversation(int count) {
    std::vector<pet::chat::ChatMessage> messages;
    for (int i = 0; i < count; ++i) {
        pet::chat::ChatMessage message;
        message.role = i % 2 == 0 ? "user" : "assistant";
        if (i % 2 == 0) {
            message.content = "第 " + std::to_string(i) + " 个问题：今天适合出去走走吗？";
        } else {
            message.content =
                "**可以**。下午三点后风小一些，记得带水。\n\n- 防晒\n- 补水\n\n"
                "参考 https://example.com/weather 的预报。";
            message.reasoning = "用户问天气，先看时间段，再给建议。";
            message.activity = {"🔍 正在搜索：今日天气"};
        }
        messages.push_back(message);
    }
    return messages;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int rounds = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    const std::vector<pet::chat::ChatMessage> messages = conversation(2000);
    ChatTimeline timeline;
    timeline.resize(946, 560);
    timeline.show();
    std::vector<double> stalls;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        timeline.load(messages);
        QApplication::processEvents();
        stalls.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (timeline.bubbles().size() != 50 || timeline.hidden_count() != 1950) {
            std::fprintf(stderr, "the page is not the last 50 messages\n");
            return 1;
        }
    }
    std::sort(stalls.begin(), stalls.end());
    std::printf("load of 2000 messages (%d rounds): median %.1f ms, worst %.1f ms\n", rounds,
                stalls[stalls.size() / 2], stalls.back());
    return 0;
}
