#include "pet/bubble/bubble_text_truncate.h"

#include <gtest/gtest.h>

namespace pet::bubble {
namespace {

TEST(TruncateBubbleText, KeepsShortTextsAndCutsLongOnesByCodePoint) {
    struct Case {
        QString text;
        qsizetype limit;
        QString expected;
    };
    const QString emoji = QString::fromUtf8("😀");  // two UTF-16 units, one character
    const Case cases[] = {
        {QStringLiteral("abcdef"), 0, QStringLiteral("abcdef")},
        {QStringLiteral("abcdef"), -3, QStringLiteral("abcdef")},
        {QStringLiteral("abcde"), 5, QStringLiteral("abcde")},
        {QStringLiteral("abcdef"), 5, QStringLiteral("abcde…")},
        {QString(), 5, QString()},
        {emoji.repeated(6), 5, emoji.repeated(5) + QStringLiteral("…")},
        {QStringLiteral("你好世界"), 2, QStringLiteral("你好…")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(truncate_bubble_text(c.text, c.limit), c.expected) << c.text.toStdString();
    }
    EXPECT_FALSE(truncate_bubble_text(QString(), 5).isNull());
    EXPECT_EQ(truncate_bubble_text(QStringLiteral("abcdef"), 3, QStringLiteral("...")),
              QStringLiteral("abc..."));
}

}  // namespace
}  // namespace pet::bubble
