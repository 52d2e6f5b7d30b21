#include "pet/chat_windows/markdown_to_html.h"

#include <QtGui/QTextDocument>

#include "pet/chat_windows/markdown_actions.h"
#include "pet/chat_windows/markdown_html_rewrite.h"
#include "pet/chat_windows/markdown_prepass.h"

namespace pet::chat_windows {

QString markdown_to_html(const QString& text, const QString& link_color) {
    const Text linked = autolink_bare_urls(with_lf_line_ends(to_code_points(text)));
    const ActionTokens actions = tokenize_actions(linked);
    const Text markdown = hard_line_breaks(actions.text);

    // GitHub's dialect for tables, strikethrough and task lists; no raw
    // HTML, since web search results can lead a model to write tags.
    QTextDocument document;
    document.setMarkdown(from_code_points(markdown),
                         QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                         QTextDocument::MarkdownNoHTML));
    return restore_actions(rewrite_qt_html(document.toHtml(), link_color), actions);
}

QString preserve_line_breaks(const QString& text) {
    return from_code_points(hard_line_breaks(to_code_points(text)));
}

}  // namespace pet::chat_windows
