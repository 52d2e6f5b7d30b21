// Roleplay action passages: text in parentheses, ASCII or full-width, shown
// in grey italics. Qt's parser must not see them (a passage may span lines
// or hold Markdown), so each chosen passage is swapped for an opaque token
// before parsing and rendered back into the HTML afterwards.
#pragma once

#include <vector>

#include <QtCore/QString>

#include "pet/chat_windows/markdown_ranges.h"

namespace pet::chat_windows {

inline constexpr char ACTION_STYLE[] = "font-style:italic; color:rgba(128,128,128,0.88);";

// The chosen passages of a text, disjoint and in text order: a root pair
// with at most one level of nested pairs, else the innermost pairs; never
// empty brackets, never across code, link targets or addresses, never
// with an end inside inline code.
std::vector<Span> action_spans(TextView text);

struct ActionTokens {
    Text text;                   // the passages replaced by their tokens
    Text prefix;                 // U+2063 "AR", lengthened until the text lacks it
    std::vector<Text> passages;  // by token number
};

ActionTokens tokenize_actions(TextView text);

// Every token in the HTML becomes its passage in an action span: escaped,
// with `code` and **strong** applied and line breaks kept.
QString restore_actions(const QString& html, const ActionTokens& tokens);

}  // namespace pet::chat_windows
