// Random replies built from the pieces the pre-pass reacts to: brackets of
// both widths, backticks and fences left open, CJK marks next to
// addresses, CR LF and lone CR, table bars, the token prefix itself and a
// character outside the BMP. Whatever the mix, the renderer gives a whole
// document, leaves the caller's text alone and leaks no action token.
#include "pet/chat_windows/markdown_to_html.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pet::chat_windows {
namespace {

const std::vector<std::string> PIECES = {"(",
                                         ")",
                                         "（",
                                         "）",
                                         "[",
                                         "]",
                                         "](",
                                         "`",
                                         "```",
                                         "~~~",
                                         "\n",
                                         "\r\n",
                                         "\r",
                                         "\n\n",
                                         "    ",
                                         "\t",
                                         "，",
                                         "。",
                                         "：",
                                         "https://a.cn/",
                                         "http://b.org/x_(y)",
                                         "www.",
                                         "**",
                                         "*",
                                         "_",
                                         "|",
                                         "| --- |",
                                         "---",
                                         "#",
                                         " ",
                                         "<",
                                         ">",
                                         "&",
                                         "\\",
                                         "a",
                                         "中文",
                                         "😀",
                                         "\u2063",
                                         "\u2063AR",
                                         "0",
                                         "如下：",
                                         "\u3000"};

QString random_reply(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> length(0, 80);
    std::uniform_int_distribution<std::size_t> piece(0, PIECES.size() - 1);
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) {
        text += PIECES[piece(random)];
    }
    return QString::fromStdString(text);
}

TEST(MarkdownFuzz, EveryReplyGivesAWholeDocumentAndStaysUnchanged) {
    std::mt19937 random(20261217);
    const QChar separator(0x2063);
    for (int round = 0; round < 2000; ++round) {
        const QString reply = random_reply(random);
        const QString kept = reply;
        const QString html = markdown_to_html(reply);
        SCOPED_TRACE(reply.toStdString());
        ASSERT_EQ(reply, kept);
        ASSERT_TRUE(html.startsWith(QLatin1String("<!DOCTYPE HTML")));
        ASSERT_TRUE(html.endsWith(QLatin1String("</html>")));
        ASSERT_TRUE(html.contains(QLatin1String("<body>")));
        if (!reply.contains(separator)) {
            ASSERT_FALSE(html.contains(separator)) << html.toStdString();
        }
    }
}

}  // namespace
}  // namespace pet::chat_windows
