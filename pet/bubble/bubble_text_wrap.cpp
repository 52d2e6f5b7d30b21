#include "pet/bubble/bubble_text_wrap.h"

#include <QRegularExpression>

#include <algorithm>

#include "pet/bubble/bubble_text_chars.h"
#include "pet/bubble/bubble_text_constants.h"
#include "pet/bubble/bubble_text_normalize.h"

namespace pet::bubble {

namespace {

const QString ELLIPSIS = QStringLiteral("…");
const QString LINE_BREAK = QStringLiteral("\n");

bool is_joiner(const QString& one_char) {
    return one_char.size() == 1 && one_char.front() == QChar(WORD_JOINER);
}

// A character with the joiners and the one character after each run that
// follow it; a forced break is a token of its own in keep-breaks mode.
QStringList wrap_tokens(const QString& value, bool keep_breaks) {
    const QStringList chars = split_chars(value);
    QStringList tokens;
    qsizetype i = 0;
    const qsizetype n = chars.size();
    while (i < n) {
        if (keep_breaks && chars[i] == LINE_BREAK) {
            tokens.append(LINE_BREAK);
            ++i;
            continue;
        }
        QString token = chars[i++];
        while (i < n && is_joiner(chars[i])) {
            qsizetype j = i;
            QString run;
            while (j < n && is_joiner(chars[j])) {
                run += chars[j++];
            }
            token += run;
            i = j;
            // Joiners at the end, or before a forced break, stay with the
            // token before them.
            if (j >= n || (keep_breaks && chars[j] == LINE_BREAK)) {
                break;
            }
            token += chars[i++];
        }
        tokens.append(token);
    }
    return tokens;
}

// One piece per visible character, carrying the joiners before it; joiners
// at the end go with the last piece.
QStringList visible_pieces(const QString& text) {
    QStringList pieces;
    QString pending;
    for (const QString& c : split_chars(text)) {
        pending += c;
        if (!is_joiner(c)) {
            pieces.append(pending);
            pending.clear();
        }
    }
    if (!pending.isEmpty()) {
        if (pieces.isEmpty()) {
            pieces.append(pending);
        } else {
            pieces.back() += pending;
        }
    }
    return pieces;
}

bool token_is_line_start_forbidden(const QString& token) {
    const QString bare = without_word_joiners(token);
    return split_chars(bare).size() == 1 && is_line_start_forbidden_char(bare);
}

QString trailing_joined_run(const QString& line) {
    const QStringList tokens = wrap_tokens(line, false);
    if (tokens.isEmpty() || !has_word_joiner(tokens.back())) {
        return {};
    }
    return tokens.back();
}

QStringList drop_blank(const QStringList& lines) {
    QStringList kept;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty()) {
            kept.append(line);
        }
    }
    return kept;
}

QStringList wrap_plain(const BubbleTextMetrics& metrics, const QString& value, int width,
                       bool keep_breaks) {
    QStringList lines;
    QString current;
    for (const QString& c : split_chars(value)) {
        if (keep_breaks && c == LINE_BREAK) {
            lines.append(current);
            current.clear();
            continue;
        }
        if (!current.isEmpty() && measured_advance(metrics, current + c) > width) {
            const QStringList current_chars = split_chars(current);
            if (is_line_start_forbidden_char(c) && current_chars.size() > 1) {
                // The mark takes the last character down with it, unmeasured.
                const QString& last = current_chars.back();
                lines.append(current.left(current.size() - last.size()));
                current = last + c;
            } else {
                lines.append(current);
                current = c;
            }
            continue;
        }
        current += c;
    }
    if (!current.isEmpty()) {
        lines.append(current);
    }
    return keep_breaks ? drop_blank(lines) : lines;
}

class JoinedWrapper {
  public:
    JoinedWrapper(const BubbleTextMetrics& metrics, int width) : metrics_(metrics), width_(width) {}

    QStringList run(const QString& value, bool keep_breaks) {
        for (const QString& token : wrap_tokens(value, keep_breaks)) {
            if (keep_breaks && token == LINE_BREAK) {
                lines_.append(current_);
                current_.clear();
            } else if (current_.isEmpty()) {
                place_token(token);
            } else if (fits(current_ + token)) {
                current_ += token;
            } else {
                break_before(token);
            }
        }
        if (!current_.isEmpty()) {
            lines_.append(current_);
        }
        return keep_breaks ? drop_blank(lines_) : lines_;
    }

  private:
    bool fits(const QString& text) const { return measured_advance(metrics_, text) <= width_; }

    // On an empty line: a token wider than a line is split between glyphs,
    // with at least one glyph on each line.
    void place_token(const QString& token) {
        const QStringList pieces = visible_pieces(token);
        if (pieces.size() <= 1 || fits(token)) {
            current_ = token;
            return;
        }
        QString line;
        for (const QString& piece : pieces) {
            if (!line.isEmpty() && !fits(line + piece)) {
                lines_.append(line);
                line = piece;
            } else {
                line += piece;
            }
        }
        current_ = line;
    }

    void break_before(const QString& token) {
        if (token_is_line_start_forbidden(token)) {
            const QString run = trailing_joined_run(current_);
            if (!run.isEmpty() && fits(run)) {
                const QString before = current_.left(current_.size() - run.size());
                if (!before.isEmpty() && fits(run + token)) {
                    lines_.append(before);
                    current_ = run + token;
                } else {
                    lines_.append(current_);
                    current_.clear();
                    place_token(token);
                }
                return;
            }
            const QStringList pieces = visible_pieces(current_);
            if (pieces.size() > 1 && !has_word_joiner(pieces.back()) &&
                fits(pieces.back() + token)) {
                lines_.append(current_.left(current_.size() - pieces.back().size()));
                current_ = pieces.back() + token;
                return;
            }
        }
        lines_.append(current_);
        current_.clear();
        place_token(token);
    }

    const BubbleTextMetrics& metrics_;
    const int width_;
    QStringList lines_;
    QString current_;
};

// A cut never falls inside a joined run that fits a line.
QString elide_joined_tail(const BubbleTextMetrics& metrics, const QString& text, int width) {
    if (measured_advance(metrics, text) <= width) {
        return text;
    }
    const auto qt_elision = [&] { return metrics.elided_right(text, width); };
    const int budget = width - metrics.advance(ELLIPSIS);
    if (budget <= 0) {
        return qt_elision();
    }
    QString taken;
    for (const QString& token : wrap_tokens(text, false)) {
        if (measured_advance(metrics, taken + token) > budget) {
            if (taken.isEmpty()) {
                return qt_elision();
            }
            break;
        }
        taken += token;
    }
    if (taken.isEmpty()) {
        return qt_elision();
    }
    return measured_advance(metrics, taken + ELLIPSIS) <= width ? taken + ELLIPSIS : qt_elision();
}

// A number and its unit ("4.9 KB", "30 %") are joined into one run, so a
// wrap never leaves the unit alone at the start of a line.
QString glue_numbers_to_units(const QString& value) {
    static const QRegularExpression number_unit(
        QStringLiteral("\\d+(?:[.,]\\d+)? ?(?:[A-Za-z]{1,3}|%)(?![A-Za-z])"));
    QString out;
    qsizetype done = 0;
    auto it = number_unit.globalMatch(value);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += value.mid(done, match.capturedStart() - done);
        const QString run = match.captured();
        for (qsizetype i = 0; i < run.size(); ++i) {
            if (i > 0) {
                out += QChar(WORD_JOINER);
            }
            out += run[i];
        }
        done = match.capturedEnd();
    }
    return done == 0 ? value : out + value.mid(done);
}

}  // namespace

QStringList wrap_bubble_lines(const BubbleTextMetrics& metrics, const QString& value, int width,
                              bool keep_breaks) {
    if (has_word_joiner(value)) {
        return JoinedWrapper(metrics, width).run(value, keep_breaks);
    }
    const QString glued = glue_numbers_to_units(value);
    if (glued != value) {
        // The joiners were ours: the lines are the value's own characters.
        QStringList lines = JoinedWrapper(metrics, width).run(glued, keep_breaks);
        for (QString& line : lines) {
            line = without_word_joiners(line);
        }
        return lines;
    }
    return wrap_plain(metrics, value, width, keep_breaks);
}

QString elide_bubble_text(const BubbleTextMetrics& metrics, const QString& text, int width,
                          int max_lines, bool keep_breaks) {
    const QString value = normalize_bubble_text(text, keep_breaks);
    if (value.isEmpty()) {
        return {};
    }
    QStringList lines = wrap_bubble_lines(metrics, value, width, keep_breaks);
    const qsizetype keep = std::max(1, max_lines);
    if (lines.size() > keep) {
        QString remainder;
        for (qsizetype i = keep; i < lines.size(); ++i) {
            remainder += lines[i];
        }
        const QString tail = lines[keep - 1] + remainder;
        lines[keep - 1] = has_word_joiner(tail) ? elide_joined_tail(metrics, tail, width)
                                                : metrics.elided_right(tail, width);
        lines.resize(keep);
    }
    return lines.join(LINE_BREAK);
}

}  // namespace pet::bubble
