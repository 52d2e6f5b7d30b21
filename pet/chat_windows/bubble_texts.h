// The plain rules behind a message bubble's look: the thinking panel's
// summary and body texts, the avatar's letter, how long a costly render
// waits, and which link targets a reply may open.
#pragma once

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pet::chat_windows::modern {

// "▾ 💭 深度思考中…（N 字）" and its siblings; N counts the reasoning as
// received, surrounding whitespace included.
QString thinking_summary(bool done, bool expanded, const QString& reasoning,
                         const QStringList& activity);
// The activity lines, then the trimmed reasoning, an empty line between.
QString thinking_body_text(const QString& reasoning, const QStringList& activity);

// The trimmed character id's first character, upper-cased; "宠" for none.
QString avatar_initial(const QString& character_id);

// A streaming render is deferred once the last one cost more than 8 ms:
// four times that cost, held between 50 and 250 ms, in whole ms.
std::optional<int> deferred_render_delay_ms(double last_render_cost_ms);

// Only web and mail addresses leave the program from a reply; anything
// else a model writes (file:, javascript:, a custom handler) is shown,
// never opened.
bool link_opens(const QString& target);

}  // namespace pet::chat_windows::modern
