#include "pet/chat/short_title.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include "pet/base/text_chars.h"

namespace pet::chat {

std::string short_title(const ChatSession& session, bool localize_time) {
    const QString custom = QString::fromStdString(session.custom_title).trimmed();
    if (!custom.isEmpty()) {
        return custom.toStdString();
    }
    for (const ChatMessage& message : session.messages) {
        if (message.role != "user") {
            continue;
        }
        const QString text = QString::fromStdString(message.content).simplified();
        if (text.isEmpty()) {
            continue;
        }
        if (text::char_count(text) <= SHORT_TITLE_MAX_CHARS) {
            return text.toStdString();
        }
        return (text::left_chars(text, SHORT_TITLE_MAX_CHARS) + QStringLiteral("…")).toStdString();
    }
    QDateTime created = QDateTime::fromString(QString::fromStdString(session.created_at).trimmed(),
                                              Qt::ISODateWithMs);
    if (!created.isValid()) {
        return "新会话";
    }
    if (localize_time && created.timeSpec() != Qt::LocalTime) {
        created = created.toLocalTime();
    }
    return ("新会话 · " + created.toString("HH:mm")).toStdString();
}

}  // namespace pet::chat
