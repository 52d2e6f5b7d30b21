// Random Unicode through the whole text pipeline: no crash, nothing lost,
// every page non-empty and every line within its width (a line wider than
// the width holds one glyph, or a glyph and the closing mark it carries).
#include <QFont>
#include <QFontDatabase>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

#include "pet/bubble/bubble_paging.h"
#include "pet/bubble/bubble_text_chars.h"
#include "pet/bubble/bubble_text_normalize.h"
#include "pet/bubble/bubble_text_wrap.h"
#include "tests/bubble/fixed_advance_metrics.h"

namespace pet::bubble {
namespace {

QString random_text(std::mt19937& random) {
    static const std::vector<char32_t> pool = {
        U'a',      U'Z',          U'7',      U' ',      U' ',  U'\n', U'\t',
        U'\u3000', U'\u2060',     U'\u2060', U'你',     U'好', U'世', U'界',
        U'，',     U'。',         U'」',     U'…',      U'!',  U',',  U')',
        U'*',      U'_',          U'`',      U'#',      U'-',  U'+',  U'é',
        U'\u0301', U'ب',          U'ש',      U'Ж',      U'😀',  U'👍',  U'\U0001F468',
        U'\u200D', U'\U0001F469', U'\uFE0F', U'\u00A0', U'·',  U'ｗ', U'\U00020000'};
    const int length = std::uniform_int_distribution<int>(0, 1)(random) == 0
                           ? std::uniform_int_distribution<int>(0, 30)(random)
                           : std::uniform_int_distribution<int>(0, 600)(random);
    std::u32string text;
    for (int i = 0; i < length; ++i) {
        text += pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
    }
    // Sometimes a long unbroken joined run.
    if (std::uniform_int_distribution<int>(0, 9)(random) == 0) {
        for (int i = 0; i < 40; ++i) {
            text += U'数';
            text += U'\u2060';
        }
    }
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

QString content_of(QString text) {
    static const QRegularExpression space(QStringLiteral("\\s"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return text.remove(space);
}

void check_pipeline(const BubbleTextMetrics& metrics, const QString& text, int width,
                    bool keep_breaks) {
    const int max_lines = bubble_max_lines(text, keep_breaks);
    const QStringList pages = paginate_bubble_text(metrics, text, width, max_lines, keep_breaks);
    EXPECT_EQ(content_of(pages.join(QString())),
              content_of(normalize_bubble_text(text, keep_breaks)))
        << "content lost";
    for (const QString& page : pages) {
        ASSERT_FALSE(page.isEmpty());
        const QStringList lines = page.split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), max_lines);
        for (const QString& line : lines) {
            if (measured_advance(metrics, line) <= width) {
                continue;
            }
            const QStringList glyphs = split_chars(without_word_joiners(line));
            const bool carried_mark =
                glyphs.size() == 2 && is_line_start_forbidden_char(glyphs.back());
            EXPECT_TRUE(glyphs.size() <= 1 || carried_mark)
                << "line over the width: " << line.toStdString() << " at " << width;
        }
    }
    const QString elided = elide_bubble_text(metrics, text, width, max_lines, keep_breaks);
    if (!pages.isEmpty()) {
        EXPECT_LE(elided.split(QLatin1Char('\n')).size(), max_lines);
    } else {
        EXPECT_TRUE(elided.isEmpty());
    }
    const QSize label = bubble_label_size(metrics, pages, width + 4, 4);
    EXPECT_GE(label.height(), 20);
    EXPECT_LE(label.width(), std::max(96, width + 4));
}

TEST(BubbleTextFuzz, RandomUnicodeKeepsEveryPageWithinItsWidth) {
    std::mt19937 random(20261215);
    const FixedAdvanceMetrics fixed;
    for (int round = 0; round < 800; ++round) {
        const QString text = random_text(random);
        for (const int width : {1, 10, 35, 244}) {
            for (const bool keep_breaks : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "round " << round << " width " << width << " keep " << keep_breaks);
                check_pipeline(fixed, text, width, keep_breaks);
                if (HasFailure()) {
                    FAIL() << text.toStdString();
                }
            }
        }
    }
}

TEST(BubbleTextFuzz, RealFontMetricsKeepTheSameRules) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(13);
    const QtBubbleTextMetrics metrics(font);
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        const QString text = random_text(random);
        for (const int width : {20, 244}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " width " << width);
            check_pipeline(metrics, text, width, round % 2 == 0);
            if (HasFailure()) {
                FAIL() << text.toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace pet::bubble
