// The bubble shows only the start of a long answer; the whole answer is
// kept in the session and read in the full chat window.
#pragma once

#include <QString>

namespace pet::quick_chat {

inline constexpr int PREVIEW_LIMIT = 150;
inline const QString PREVIEW_SUFFIX = QStringLiteral("…（全文见聊天窗）");

struct Preview {
    QString text;
    bool truncated = false;
};

Preview preview_of(const QString& full_reply);

}  // namespace pet::quick_chat
