// What a streamed reply costs the classic window's GUI thread: 8,000
// characters arrive in 400 deltas and the bubble renders the whole text as
// Markdown at each one, then lays itself out. Prints the time per delta
// around 2,000 and around 8,000 characters. Run by hand, never by CTest:
//   build/tests/chat_windows/bench/classic_stream_bench [--rounds N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>

#include "pet/chat_windows/classic_message_bubble.h"

namespace {

using pet::chat_windows::classic::MessageBubble;

constexpr int DELTAS = 400;
constexpr int DELTA_CHARS = 20;
constexpr int WINDOW = 20;  // deltas averaged around each mark

// Twenty characters of reply with some Markdown in it.
QString delta_text(int index) {
    static const QString pieces[] = {
        QStringLiteral("这是一段**加粗**的回复文字。"), QStringLiteral("列表：\n- 第一项内容\n"),
        QStringLiteral("`code()` 行内代码示例。"), QStringLiteral("普通的中文叙述继续下去。\n\n")};
    QString text = pieces[index % 4];
    text = text.leftJustified(DELTA_CHARS, QLatin1Char(' '), true);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    const int at_2000 = 2000 / DELTA_CHARS;
    const int at_8000 = DELTAS;
    double sum_2000 = 0.0, sum_8000 = 0.0;
    for (int round = 0; round < rounds; ++round) {
        MessageBubble bubble(QStringLiteral("assistant"), QString(), QStringLiteral("pet"));
        bubble.setMaximumWidth(320);
        bubble.show();
        QString streamed;
        for (int i = 1; i <= DELTAS; ++i) {
            streamed += delta_text(i);
            QElapsedTimer timer;
            timer.start();
            bubble.set_content(streamed);
            bubble.set_state(QStringLiteral("streaming"));
            bubble.adjustSize();
            QApplication::processEvents();
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            if (i > at_2000 - WINDOW && i <= at_2000)
                sum_2000 += ms;
            if (i > at_8000 - WINDOW)
                sum_8000 += ms;
        }
    }
    std::printf(
        "classic bubble, GUI time per delta: %.2f ms at 2,000 characters, "
        "%.2f ms at 8,000 characters (%d rounds)\n",
        sum_2000 / (WINDOW * rounds), sum_8000 / (WINDOW * rounds), rounds);
    return 0;
}
