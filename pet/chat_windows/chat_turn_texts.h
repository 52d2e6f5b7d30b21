// The words of a chat window's turn: what the timeline and the session show
// for a sent turn, what the request carries, the replies to a memory
// command and a pin, and which failures ask the user to check the key.
#pragma once

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pet::chat_windows {

inline constexpr char EMPTY_REPLY_ERROR[] = "模型未返回任何内容，请稍后重试或检查模型配置。";

// The typed text, or "请查看附件" for none, then the attachments' names.
QString turn_display_text(const QString& text, const QStringList& attachment_names);
// The typed text, or "请分析这些附件。" for none, then the attachments'
// contents.
QString turn_request_text(const QString& text, const QString& attachment_prompt);

// How a memory command or a pin went: not written (the file was busy), a
// new entry, or one already stored.
enum class MemoryWrite { busy, added, known };
MemoryWrite memory_write_of(const std::optional<bool>& added_new);
// The reply of a memory command; an empty body gets the help text.
QString remember_reply(const QString& body, MemoryWrite outcome);
QString pin_notice(MemoryWrite outcome);

// Whether a failure reads as a refused key: the engine's "HTTP 401" or
// "HTTP 403", or words that name authentication. A bare number or 授权
// elsewhere in a message (a port, a quota text) does not count.
bool is_authorization_error(const QString& error_text);

}  // namespace pet::chat_windows
