#include "pet/chat/speech_text.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <string>

namespace pet::chat {

namespace {

using Re = QRegularExpression;

// Compiled once; QRegularExpression is safe to share between threads.
struct SpeechPatterns {
    const Re fenced{QStringLiteral("```[\\s\\S]*?```|~~~[\\s\\S]*?~~~")};
    const Re image{QStringLiteral("!\\[[^\\]]*\\]\\([^)]*\\)")};
    const Re link{QStringLiteral("\\[([^\\]]+)\\]\\([^)]*\\)")};
    const Re inline_code{QStringLiteral("`([^`]*)`")};
    const Re table_rule{
        QStringLiteral(
            "^[ \\t]*\\|?[ \\t]*:?-{2,}:?[ \\t]*(?:\\|[ \\t]*:?-{2,}:?[ \\t]*)+\\|?[ \\t]*$"),
        Re::MultilineOption};
    const Re heading{QStringLiteral("^[ \\t]{0,3}#{1,6}[ \\t]*"), Re::MultilineOption};
    const Re quote{QStringLiteral("^[ \\t]{0,3}>[ \\t]?"), Re::MultilineOption};
    const Re list{QStringLiteral("^[ \\t]{0,3}(?:[-*+]|\\d{1,2}[.)])[ \\t]+"), Re::MultilineOption};
    const Re double_marks{QStringLiteral("\\*\\*|__|~~")};
    const Re single_marks{QStringLiteral("(?<!\\*)\\*(?!\\*)|(?<!_)_(?!_)")};
    const Re tag{QStringLiteral("<[^>\\n]{1,120}>")};
    const Re blanks{QStringLiteral("[ \\t]{2,}")};
};

const SpeechPatterns& patterns() {
    static const SpeechPatterns compiled;
    return compiled;
}

bool sentence_end(char32_t c) {
    return c == U'。' || c == U'！' || c == U'？' || c == U'!' || c == U'?' || c == U'；' ||
           c == U';' || c == U'…';
}

bool soft_break(char32_t c) {
    return c == U'，' || c == U',' || c == U'、' || c == U'：' || c == U':' || c == U'—' ||
           c == U'-' || QChar::isSpace(c);
}

bool speakable(const std::u32string& part) {
    for (const char32_t c : part) {
        if (QChar::isLetterOrNumber(c)) {
            return true;
        }
    }
    return false;
}

QString from32(const std::u32string& text) {
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

std::u32string trimmed32(const std::u32string& text) {
    const QString t = from32(text).trimmed();
    return t.toStdU32String();
}

}  // namespace

QString clean_for_speech(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    const SpeechPatterns& p = patterns();
    QString out = text;
    out.replace(p.fenced, QStringLiteral(" 代码略 "));
    out.replace(p.image, QStringLiteral(" "));
    out.replace(p.link, QStringLiteral("\\1"));
    out.replace(p.inline_code, QStringLiteral("\\1"));
    out.replace(p.table_rule, QString());
    out.replace(p.heading, QString());
    out.replace(p.quote, QString());
    out.replace(p.list, QString());
    out.replace(p.double_marks, QString());
    out.replace(p.single_marks, QString());
    out.replace(p.tag, QStringLiteral(" "));

    QStringList lines;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        QString tidy = line;
        tidy.replace(p.blanks, QStringLiteral(" "));
        tidy = tidy.trimmed();
        if (!tidy.isEmpty()) {
            lines.append(tidy);
        }
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

QStringList split_sentences(const QString& text, int max_chars) {
    const std::u32string cleaned = clean_for_speech(text).toStdU32String();
    QStringList sentences;
    if (cleaned.empty()) {
        return sentences;
    }
    const std::size_t limit = std::size_t(std::max(1, max_chars));
    const std::size_t least = limit / 3;
    const auto add = [&](const std::u32string& piece) {
        const std::u32string t = trimmed32(piece);
        if (!t.empty()) {
            sentences.append(from32(t));
        }
    };
    const auto cut_long = [&](std::u32string part) {
        while (part.size() > limit) {
            std::size_t cut = 0;
            for (std::size_t i = limit; i > 0; --i) {
                if (soft_break(part[i - 1])) {
                    cut = i;
                    break;
                }
            }
            if (cut == 0 || cut < least) {
                cut = limit;
            }
            add(part.substr(0, cut));
            part = trimmed32(part.substr(cut));
        }
        add(part);
    };
    const auto take_piece = [&](const std::u32string& piece) {
        std::size_t from = 0;
        while (from <= piece.size()) {
            const std::size_t end = std::min(piece.find(U'\n', from), piece.size());
            const std::u32string part = trimmed32(piece.substr(from, end - from));
            if (!part.empty() && speakable(part)) {
                cut_long(part);
            }
            from = end + 1;
        }
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        if (sentence_end(cleaned[i])) {
            take_piece(cleaned.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < cleaned.size()) {
        take_piece(cleaned.substr(start));
    }
    return sentences;
}

}  // namespace pet::chat
