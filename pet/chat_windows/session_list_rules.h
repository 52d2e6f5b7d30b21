// The pure rules of the chat window's conversation column: which recency
// group a conversation falls under, the order and headers of the list,
// the kept length of a custom name and where the narrow window's drawer
// goes. The column widget (chat_sidebar.h) only applies them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QtCore/QDateTime>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include "pet/chat/chat_session.h"

namespace pet::chat_windows::modern {

enum class SessionGroup { Pinned, Today, Week, Month, Older };

// "置顶", "今天", "7 天内", "30 天内" or "更早".
QString session_group_label(SessionGroup group);

// The stored update time, read in its own offset; a time written without
// an offset is read in `naive_zone`. Nothing when it is not an ISO time.
std::optional<QDateTime> session_update_time(const chat::ChatSession& session,
                                             const QTimeZone& naive_zone);

// An unreadable update time is 更早 even when pinned; 今天 compares the
// calendar dates in the stored time's own zone, so a conversation saved at
// 01:00 UTC is still today at 23:00 UTC wherever the user lives.
SessionGroup session_group(const chat::ChatSession& session, const QDateTime& now,
                           const QTimeZone& naive_zone = QTimeZone::systemTimeZone());

// One line of the list: a group header, or the conversation at `index`
// of the listed sessions.
struct SessionListEntry {
    bool header = false;
    SessionGroup group = SessionGroup::Older;
    std::size_t index = 0;
    bool operator==(const SessionListEntry&) const = default;
};

// Pinned first, then newest update first (an unreadable time counts as the
// epoch), ties in the given order; a header wherever the group changes.
std::vector<SessionListEntry> session_list_entries(
    const std::vector<chat::ChatSession>& sessions, const QDateTime& now,
    const QTimeZone& naive_zone = QTimeZone::systemTimeZone());

inline constexpr int CUSTOM_TITLE_MAX_CHARS = 60;

// What a rename stores: the entered name trimmed and cut to 60 characters
// (empty: the derived title shows again).
QString custom_title_from_input(const QString& entered);

// The narrow window's drawer at the inner panel's left edge, and the scrim
// over the rest of the panel.
struct DrawerGeometry {
    QRect drawer;
    QRect scrim;
    bool operator==(const DrawerGeometry&) const = default;
};

inline constexpr int COMPACT_WINDOW_WIDTH = 880;
inline constexpr int DOCKED_SIDEBAR_WIDTH = 238;

DrawerGeometry drawer_geometry(const QRect& panel);

}  // namespace pet::chat_windows::modern
