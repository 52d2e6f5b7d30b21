#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "pet/bubble/bubble_paging.h"
#include "pet/bubble/bubble_text_normalize.h"
#include "pet/bubble/bubble_text_wrap.h"
#include "pet/bubble/self_talk_images.h"
#include "tests/bubble/fixed_advance_metrics.h"

namespace pet::bubble {
namespace {

const QString J = QString(QChar(0x2060));  // word joiner

QString glue(const QString& chars) {
    return split_chars(chars).join(J);
}

std::string show(const QStringList& list) {
    return list.join(QStringLiteral(" | ")).toStdString();
}

TEST(BubbleTextNormalize, StripsMarkdownAndFoldsWhiteSpace) {
    struct Case {
        QString text;
        bool keep_breaks;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("file_name"), false, QStringLiteral("filename")},
        {QStringLiteral("a **bold** and *it*"), false, QStringLiteral("a bold and it")},
        {QStringLiteral("  ## 标题\n正文"), false, QStringLiteral("标题 正文")},
        {QStringLiteral("- one\n- two"), false, QStringLiteral("one two")},
        {QStringLiteral("- one\n+ two"), true, QStringLiteral("one\ntwo")},
        {QStringLiteral("看：```\ncode()\n```"), false, QStringLiteral("看： code()")},
        {QStringLiteral("a\t\tb \n\n c"), true, QStringLiteral("a b\nc")},
        {QStringLiteral("a\u3000\u00a0b"), false, QStringLiteral("a b")},
        {QStringLiteral("   \n\t"), false, QString()},
        {QString(), true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(normalize_bubble_text(c.text, c.keep_breaks), c.expected);
    }
}

TEST(BubbleTextSizing, ColumnGrowsWithTheBudgetLengthAndTheFactor) {
    struct Case {
        int chars;
        double factor;
        int column;
    };
    const Case cases[] = {
        {10, 1.0, 248},  {60, 1.0, 248},  {61, 1.0, 250},  {100, 1.0, 293}, {150, 1.0, 349},
        {160, 1.0, 360}, {400, 1.0, 360}, {60, 2.0, 496},  {61, 2.0, 499},  {400, 2.0, 720},
        {60, 0.1, 124},  {60, 9.0, 744},  {60, 1.25, 310},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chars << " chars at " << c.factor);
        EXPECT_EQ(bubble_column_for_text(QString(c.chars, QLatin1Char('x')), c.factor), c.column);
    }
    // Joiners do not count toward the length; neither do folded spaces.
    EXPECT_EQ(bubble_column_for_text(glue(QString(60, QLatin1Char('x')))), 248);
    EXPECT_EQ(bubble_column_for_text(QString(60, QLatin1Char('x')) + QStringLiteral("   ")), 248);
    EXPECT_EQ(bubble_wrap_width(248, 4), 244);
    EXPECT_EQ(bubble_wrap_width(3, 4), 1);
}

TEST(BubbleTextSizing, FontsScaleWithHalvesToEvenAndFactorsAreClamped) {
    EXPECT_EQ(scale_bubble_font_px(13, 2.5), 32);
    EXPECT_EQ(scale_bubble_font_px(10, 1.25), 12);
    EXPECT_EQ(scale_bubble_font_px(13, 1.5), 20);
    EXPECT_EQ(scale_bubble_font_px(11, 1.5), 16);
    EXPECT_EQ(scale_bubble_font_px(10, 1.5), 15);
    EXPECT_EQ(scale_bubble_font_px(13, std::nan("")), 13);
    EXPECT_DOUBLE_EQ(clamp_bubble_text_scale(std::nan("")), 1.0);
    EXPECT_DOUBLE_EQ(clamp_bubble_text_scale(0.1), 0.5);
    EXPECT_DOUBLE_EQ(clamp_bubble_text_scale(1e300), 3.0);
    EXPECT_DOUBLE_EQ(clamp_bubble_text_scale(-INFINITY), 0.5);
    EXPECT_EQ(bubble_max_lines(QString(40, QLatin1Char('x'))), 3);
    EXPECT_EQ(bubble_max_lines(QString(41, QLatin1Char('x'))), 6);
    EXPECT_EQ(bubble_max_lines(glue(QString(40, QLatin1Char('x')))), 3);
}

TEST(BubbleTextWrap, ClosingMarksAndJoinedRunsFollowTheLineStartRules) {
    const FixedAdvanceMetrics metrics;
    struct Case {
        const char* what;
        QString value;
        int width;
        bool keep_breaks;
        QStringList lines;
    };
    const Case cases[] = {
        {"plain fill",
         QStringLiteral("abcdefg"),
         30,
         false,
         {QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("g")}},
        {"mark pulls the character before it down",
         QStringLiteral("你好吗，好"),
         30,
         false,
         {QStringLiteral("你好"), QStringLiteral("吗，好")}},
        {"mark after a single character stays",
         QStringLiteral("a,b"),
         10,
         false,
         {QStringLiteral("a"), QStringLiteral(","), QStringLiteral("b")}},
        {"a character wider than the line",
         QStringLiteral("ab"),
         5,
         false,
         {QStringLiteral("a"), QStringLiteral("b")}},
        {"forced breaks and blank lines",
         QStringLiteral("ab\n\ncd"),
         100,
         true,
         {QStringLiteral("ab"), QStringLiteral("cd")}},
        {"a joined run moves down whole",
         QStringLiteral("abcd") + glue(QStringLiteral("123")),
         50,
         false,
         {QStringLiteral("abcd"), glue(QStringLiteral("123"))}},
        {"a joined run pulled down by a mark",
         QStringLiteral("ab") + glue(QStringLiteral("123")) + QStringLiteral("。"),
         50,
         false,
         {QStringLiteral("ab"), glue(QStringLiteral("123")) + QStringLiteral("。")}},
        {"a run and mark that do not fit together",
         QStringLiteral("a") + glue(QStringLiteral("1234")) + QStringLiteral("。"),
         40,
         false,
         {QStringLiteral("a"), glue(QStringLiteral("1234")), QStringLiteral("。")}},
        {"a mark pulls one glyph down only when the pair fits",
         QStringLiteral("x") + J + QStringLiteral("yabc。"),
         50,
         false,
         {QStringLiteral("x") + J + QStringLiteral("yab"), QStringLiteral("c。")}},
        {"a run wider than a line splits between glyphs",
         glue(QStringLiteral("1234567")),
         30,
         false,
         {glue(QStringLiteral("123")), J + glue(QStringLiteral("456")), J + QStringLiteral("7")}},
        {"a number keeps its unit",
         QStringLiteral("ab4.9 KB"),
         60,
         false,
         {QStringLiteral("ab"), QStringLiteral("4.9 KB")}},
        {"a number keeps a unit without a space",
         QStringLiteral("a12KB"),
         40,
         false,
         {QStringLiteral("a"), QStringLiteral("12KB")}},
        {"a number keeps its percent sign",
         QStringLiteral("ab30 %"),
         40,
         false,
         {QStringLiteral("ab"), QStringLiteral("30 %")}},
        {"joiners before a forced break stay",
         QStringLiteral("ab") + J + QStringLiteral("\ncd"),
         100,
         true,
         {QStringLiteral("ab") + J, QStringLiteral("cd")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList lines = wrap_bubble_lines(metrics, c.value, c.width, c.keep_breaks);
        EXPECT_EQ(lines, c.lines) << show(lines);
    }
}

TEST(BubbleTextElide, KeepsTheBudgetAndNeverCutsInsideAJoinedRun) {
    const FixedAdvanceMetrics metrics;
    EXPECT_EQ(elide_bubble_text(metrics, QStringLiteral("  \n "), 100), QString());
    EXPECT_EQ(elide_bubble_text(metrics, QStringLiteral("abcdef"), 30), QStringLiteral("abc\ndef"));
    EXPECT_EQ(elide_bubble_text(metrics, QStringLiteral("abcdefghijkl"), 30, 2),
              QStringLiteral("abc\nde…"));
    // The cut would fall inside "123": the run stays whole before "…".
    EXPECT_EQ(
        elide_bubble_text(
            metrics, QStringLiteral("abcde") + glue(QStringLiteral("12")) + QStringLiteral("xyz"),
            70, 1),
        QStringLiteral("abcde") + QStringLiteral("…"));
    EXPECT_EQ(
        elide_bubble_text(
            metrics, QStringLiteral("ab") + glue(QStringLiteral("12")) + QStringLiteral("xyzw"), 60,
            1),
        QStringLiteral("ab") + glue(QStringLiteral("12")) + QStringLiteral("x…"));
    EXPECT_EQ(elide_bubble_text(
                  metrics,
                  QStringLiteral("abc") + glue(QStringLiteral("123")) + QStringLiteral("x"), 60, 1),
              QStringLiteral("abc…"));
}

TEST(BubblePaging, SplitsWholeLinesAndBalancesAShortLastPage) {
    const FixedAdvanceMetrics metrics;
    struct Case {
        int lines;
        int max_lines;
        std::vector<int> page_lines;
    };
    const Case cases[] = {
        {3, 3, {3}},       {4, 3, {2, 2}},    {5, 3, {2, 3}}, {6, 3, {3, 3}}, {7, 3, {3, 2, 2}},
        {8, 3, {3, 2, 3}}, {9, 3, {3, 3, 3}}, {7, 6, {5, 2}}, {8, 6, {5, 3}}, {9, 6, {6, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines at " << c.max_lines);
        // One character per line at a 10 px width.
        const QString text(c.lines, QLatin1Char('x'));
        const QStringList pages = paginate_bubble_text(metrics, text, 10, c.max_lines);
        std::vector<int> counts;
        for (const QString& page : pages) {
            counts.push_back(int(page.split(QLatin1Char('\n')).size()));
        }
        EXPECT_EQ(counts, c.page_lines);
        EXPECT_EQ(pages.join(QString()).remove(QLatin1Char('\n')), text);
    }
    EXPECT_TRUE(paginate_bubble_text(metrics, QStringLiteral(" \t "), 100).isEmpty());
}

TEST(BubblePaging, LabelHoldsEveryLineOfEveryPage) {
    const FixedAdvanceMetrics metrics;
    const QStringList pages = {QStringLiteral("abc\nabcdefghij"), QStringLiteral("ab")};
    EXPECT_EQ(bubble_label_size(metrics, pages, 248, 4), QSize(104, 2 * 17 + 2));
    EXPECT_EQ(bubble_label_size(metrics, pages, 60, 4), QSize(96, 36));
    EXPECT_EQ(bubble_label_size(metrics, pages, 60, 4, 10, 10), QSize(60, 36));
    EXPECT_EQ(bubble_label_size(metrics, {}, 248, 4), QSize(96, 20));
    EXPECT_EQ(bubble_label_size(metrics, {glue(QString(20, QLatin1Char('x')))}, 248, 4),
              QSize(204, 20));
}

TEST(BubblePaging, DwellsAndDots) {
    struct Case {
        int chars;
        int dwell;
    };
    for (const Case& c : {Case{0, 2500}, Case{21, 2500}, Case{22, 2520}, Case{50, 4200},
                          Case{113, 7980}, Case{114, 8000}, Case{5000, 8000}}) {
        SCOPED_TRACE(c.chars);
        EXPECT_EQ(page_dwell_ms(QString(c.chars, QLatin1Char('x'))), c.dwell);
    }
    EXPECT_EQ(page_dwell_ms(QStringLiteral("ab\ncd") + J), page_dwell_ms(QStringLiteral("abcd")));
    EXPECT_EQ(page_dwells_ms({}), std::vector<int>{});
    EXPECT_EQ(page_dwells_ms({QString(30, QLatin1Char('x'))}), std::vector<int>{3000});
    EXPECT_EQ(page_dwells_ms({QString(30, QLatin1Char('x')), QString(30, QLatin1Char('x'))}),
              (std::vector<int>{3000, 3800}));
    EXPECT_EQ(page_dots(0, 1), QString());
    EXPECT_EQ(page_dots(0, 0), QString());
    EXPECT_EQ(page_dots(5, 3), QStringLiteral("○ ○ ●"));
    EXPECT_EQ(page_dots(-2, 3), QStringLiteral("● ○ ○"));
    EXPECT_EQ(page_dots(1, 2), QStringLiteral("○ ●"));
}

TEST(BubbleTextWrap, TheInstalledCjkFontGivesEighteenCharactersAColumn) {
    // At 13 px every CJK character of Noto Sans CJK is 13 px wide: 18 fit
    // the 244 px wrap width of the 248 px column, 19 do not.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(scale_bubble_font_px(13));
    const QtBubbleTextMetrics metrics(font);
    ASSERT_EQ(metrics.advance(QStringLiteral("你好")), 26);
    const QString text = QString(40, QChar(0x4F60));
    const QStringList pages =
        paginate_bubble_text(metrics, text, bubble_wrap_width(bubble_column_for_text(text)));
    ASSERT_EQ(pages.size(), 1);
    const QStringList lines = pages.front().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.front().size(), 18);
    EXPECT_EQ(bubble_label_size(metrics, pages).width(), 18 * 13 + 4);

    // A label in the default font draws Chinese lines in the CJK fallback
    // font: its lines are at least as tall as that font's, or the label
    // clips the first and last line.
    QFont plain;
    plain.setPixelSize(13);
    EXPECT_GE(QtBubbleTextMetrics(plain).line_spacing(), QFontMetrics(font).height());
}

TEST(SelfTalkImages, ListsImageFilesDirectlyInsideSortedByPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"b.PNG", "a.jpg", "c.webp", "notes.txt", "d.jpeg", "noext"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub.png")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("deeper")));
    QFile(dir.filePath(QStringLiteral("deeper/e.png"))).open(QIODevice::WriteOnly);
    const QStringList expected = {
        dir.filePath(QStringLiteral("a.jpg")), dir.filePath(QStringLiteral("b.PNG")),
        dir.filePath(QStringLiteral("c.webp")), dir.filePath(QStringLiteral("d.jpeg"))};
    EXPECT_EQ(list_self_talk_images(dir.path()), expected);
    EXPECT_EQ(list_self_talk_images(QStringLiteral("  ")), QStringList());
    EXPECT_EQ(list_self_talk_images(dir.filePath(QStringLiteral("a.jpg"))), QStringList());
    EXPECT_EQ(list_self_talk_images(dir.filePath(QStringLiteral("missing"))), QStringList());
}

}  // namespace
}  // namespace pet::bubble
