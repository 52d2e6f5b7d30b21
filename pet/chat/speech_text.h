// A chat reply turned into what a voice can read: Markdown marks, code,
// pictures and tags taken out, then cut into sentences short enough for one
// synthesis request each. Chinese punctuation stays: the cut needs it.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pet::chat {

inline constexpr int MAX_SENTENCE_CHARS = 80;

// Code blocks become " 代码略 ", pictures nothing, links their text; the
// marks of headings, quotes, lists and emphasis go; blank runs and empty
// lines go.
QString clean_for_speech(const QString& text);

// The cleaned text cut after each sentence end and at line breaks; parts
// without a letter or digit are dropped, and a part longer than
// `max_chars` is cut at its last soft break within the limit (hard at the
// limit when that would leave a piece under a third of it).
QStringList split_sentences(const QString& text, int max_chars = MAX_SENTENCE_CHARS);

}  // namespace pet::chat
