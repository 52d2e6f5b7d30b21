#include <gtest/gtest.h>

#include "pet/chat/speech_text.h"

namespace {

using pet::chat::clean_for_speech;
using pet::chat::split_sentences;

TEST(CleanForSpeech, MarkdownIsReadAsPlainText) {
    const struct {
        const char* name;
        QString reply;
        QString spoken;
    } cases[] = {
        {"code block only", QStringLiteral("```python\nprint(1)\n```"), QStringLiteral("代码略")},
        {"tilde fence", QStringLiteral("看：~~~\nls\n~~~完"), QStringLiteral("看： 代码略 完")},
        {"link and image", QStringLiteral("见[文档](http://x.y)![图](a.png)。"),
         QStringLiteral("见文档 。")},
        {"empty image text", QStringLiteral("![](a.png)"), QString()},
        {"inline code", QStringLiteral("运行 `make` 即可"), QStringLiteral("运行 make 即可")},
        {"table", QStringLiteral("| a | b |\n|---|:--:|\n| 1 | 2 |"),
         QStringLiteral("| a | b |\n| 1 | 2 |")},
        {"heading, quote, lists", QStringLiteral("## 标题\n> 引用\n- 一\n* 二\n12. 三\n3) 四"),
         QStringLiteral("标题\n引用\n一\n二\n三\n四")},
        {"emphasis", QStringLiteral("**粗** __也粗__ ~~删~~ *斜* _斜_"),
         QStringLiteral("粗 也粗 删 斜 斜")},
        {"snake_case", QStringLiteral("snake_case"), QStringLiteral("snakecase")},
        {"tags", QStringLiteral("a<br/>b<think>c"), QStringLiteral("a b c")},
        {"blank runs and empty lines", QStringLiteral("  a \t  b  \n\n\n c  "),
         QStringLiteral("a b\nc")},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_for_speech(c.reply), c.spoken) << c.name;
    }
}

TEST(SplitSentences, SentenceEndsLineBreaksAndUnspeakablePieces) {
    EXPECT_EQ(split_sentences(QStringLiteral("你好！今天天气不错。要出门吗？好的…走吧")),
              (QStringList{"你好！", "今天天气不错。", "要出门吗？", "好的…", "走吧"}));
    EXPECT_EQ(split_sentences(QStringLiteral("第一行\n第二行; third!")),
              (QStringList{"第一行", "第二行;", "third!"}));
    EXPECT_EQ(split_sentences(QStringLiteral("……！？\n---\n好")), QStringList{"好"});
    EXPECT_TRUE(split_sentences(QStringLiteral("![](only.png)")).isEmpty());
    EXPECT_EQ(split_sentences(QStringLiteral("```\ncode\n```")), QStringList{"代码略"});
}

TEST(SplitSentences, LongPartsAreCutAtSoftBreaksOrHard) {
    // 200 characters with no break: 80, 80, 40.
    const QStringList hard = split_sentences(QString(200, QChar(0x5B57)));
    ASSERT_EQ(hard.size(), 3);
    EXPECT_EQ(hard[0].size(), 80);
    EXPECT_EQ(hard[1].size(), 80);
    EXPECT_EQ(hard[2].size(), 40);

    // The only comma is the 10th character: a piece of 10 is too short, so
    // the cut falls hard after 80.
    const QString early = QString(9, 'a') + QStringLiteral("，") + QString(90, 'b');
    const QStringList comma = split_sentences(early);
    ASSERT_EQ(comma.size(), 2);
    EXPECT_EQ(comma[0], early.left(80));
    EXPECT_EQ(comma[1], QString(20, 'b'));

    // A comma at the 50th character takes the cut.
    const QString later = QString(49, 'a') + QStringLiteral("，") + QString(50, 'b');
    EXPECT_EQ(split_sentences(later),
              (QStringList{QString(49, 'a') + QStringLiteral("，"), QString(50, 'b')}));

    // Characters outside the basic plane count once.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString wide;
    for (int i = 0; i < 81; ++i) {
        wide += emoji + QStringLiteral("字");
    }
    wide = wide.left(wide.size() - 1);  // 161 characters
    const QStringList pieces = split_sentences(wide);
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].toStdU32String().size(), 80u);
}

}  // namespace
