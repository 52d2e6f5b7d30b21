// The cost of one render of a streaming reply on the GUI thread: the
// Markdown to HTML conversion and the height of a word-wrapped rich-text
// label of a chat bubble's width showing it, as a chat surface does for
// every visible update. Replies mix what the model writes: paragraphs of
// Chinese with addresses, action passages, inline code and bold, lists, a
// table, a fenced block. Targets: 2,000 characters under 8 ms; 100,000
// characters at most about 12 times the cost of 10,000. Two bracket- and
// backtick-heavy shapes show how the whole scales where the pre-pass has
// the most to do (Qt's own import of one long paragraph full of code spans
// or links grows faster than the text).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include "pet/chat_windows/markdown_to_html.h"
#include "tests/support/bench_figures.h"

namespace {

using pet::chat_windows::markdown_to_html;
using pet::test::BenchFigures;

constexpr int LABEL_WIDTH = 300;

const char* const REPLY_BLOCKS[] = {
    "（笑）好的，我来帮你看看这个问题。\n先打开 https://doc.qt.io/qt-6/qtextdocument.html 看看，"
    "再试试 www.example.com/path_(x) 吧。\n",
    "## 要点\n\n- 第一点：用 `setMarkdown` 读入文本\n- 第二点：**不要**在循环里重复创建对象\n"
    "- 第三点 (这个比较重要)\n\n",
    "如下：\n| 名称 | 说明 | 次数 |\n| --- | --- | --- |\n| 解析 | 逐行读取 | 3 |\n"
    "| 渲染 | 一次完成 | 1 |\n\n",
    "```cpp\nint main() {\n    return f(x) + g(y);\n}\n```\n\n",
    "(她停下来想了想)\n这样应该就可以了，有问题再问我哦。[文档](https://example.com/a_(b))\n\n",
};

constexpr std::size_t TABLE_BLOCK = 2;

QString reply_of(qsizetype characters, bool with_tables = true) {
    QString text;
    for (std::size_t k = 0; text.size() < characters; ++k) {
        if (with_tables || k % std::size(REPLY_BLOCKS) != TABLE_BLOCK) {
            text += QString::fromUtf8(REPLY_BLOCKS[k % std::size(REPLY_BLOCKS)]);
        }
    }
    return text.left(characters);
}

QString repeated(const char* piece, qsizetype characters) {
    QString text;
    const QString one = QString::fromUtf8(piece);
    while (text.size() < characters) {
        text += one;
    }
    return text.left(characters);
}

// Once first to warm caches and fonts, then timed.
BenchFigures measure(int rounds, const std::function<void()>& once) {
    once();
    return pet::test::measure_rounds(rounds, [&](int) { once(); });
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rounds = pet::test::rounds_argument(argc, argv, 30);

    QLabel label;
    label.setTextFormat(Qt::RichText);
    label.setWordWrap(true);
    int height = 0;
    const auto render_and_measure = [&](const QString& reply) {
        label.clear();
        label.setText(markdown_to_html(reply));
        height = label.heightForWidth(LABEL_WIDTH);
    };

    std::printf("markdown_to_html + label height at %d px, %d rounds, median / p90\n", LABEL_WIDTH,
                rounds);
    double cost_10k = 0;
    double cost_100k = 0;
    for (const qsizetype characters : {500, 2000, 8000, 10000, 100000}) {
        const QString reply = reply_of(characters);
        const int these_rounds = characters >= 100000 ? std::max(3, rounds / 6) : rounds;
        const BenchFigures both = measure(these_rounds, [&] { render_and_measure(reply); });
        const BenchFigures renderer = measure(these_rounds, [&] { (void)markdown_to_html(reply); });
        std::printf("%7lld chars: %8.2f / %8.2f ms (renderer alone %8.2f / %8.2f ms, height %d)\n",
                    static_cast<long long>(characters), both.median_ms, both.p90_ms,
                    renderer.median_ms, renderer.p90_ms, height);
        if (characters == 2000) {
            std::printf("                2,000 characters under 8 ms: %s\n",
                        both.median_ms < 8.0 ? "yes" : "NO");
        }
        if (characters == 10000) {
            cost_10k = both.median_ms;
        }
        if (characters == 100000) {
            cost_100k = both.median_ms;
        }
    }
    std::printf("100,000 / 10,000 characters: %.1f times (at most about 12)\n",
                cost_100k / cost_10k);

    // Qt's importer inserts each table at a cost that grows with the
    // document; the same mix without tables shows the rest.
    const BenchFigures plain_10k =
        measure(rounds, [&] { render_and_measure(reply_of(10000, false)); });
    const BenchFigures plain_100k =
        measure(std::max(3, rounds / 6), [&] { render_and_measure(reply_of(100000, false)); });
    std::printf("without tables: 10,000 %.2f ms, 100,000 %.2f ms (%.1f times)\n",
                plain_10k.median_ms, plain_100k.median_ms,
                plain_100k.median_ms / plain_10k.median_ms);

    std::printf("renderer alone on bracket- and backtick-heavy text, median\n");
    for (const char* shape : {"((((a)))) (（b）) [c](d) `e(f` ", "www.a.cn/(x) `` ```\n(中文。)"}) {
        const BenchFigures small = measure(std::max(3, rounds / 3),
                                           [&] { (void)markdown_to_html(repeated(shape, 10000)); });
        const BenchFigures large =
            measure(1, [&] { (void)markdown_to_html(repeated(shape, 100000)); });
        std::printf("  \"%s\": 10,000 %.2f ms, 100,000 %.2f ms (%.1f times)\n", shape,
                    small.median_ms, large.median_ms, large.median_ms / small.median_ms);
    }
    return 0;
}
