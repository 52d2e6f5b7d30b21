#include "pet/chat_windows/session_list_rules.h"

#include <algorithm>
#include <cstdint>

#include "pet/base/text_chars.h"

namespace pet::chat_windows::modern {

namespace {

constexpr qint64 SECONDS_PER_DAY = 24 * 60 * 60;
constexpr double DRAWER_SHARE = 0.76;
constexpr int DRAWER_MIN_WIDTH = 220;
constexpr int DRAWER_MAX_WIDTH = 286;

}  // namespace

QString session_group_label(SessionGroup group) {
    switch (group) {
        case SessionGroup::Pinned:
            return QStringLiteral("置顶");
        case SessionGroup::Today:
            return QStringLiteral("今天");
        case SessionGroup::Week:
            return QStringLiteral("7 天内");
        case SessionGroup::Month:
            return QStringLiteral("30 天内");
        case SessionGroup::Older:
            break;
    }
    return QStringLiteral("更早");
}

std::optional<QDateTime> session_update_time(const chat::ChatSession& session,
                                             const QTimeZone& naive_zone) {
    const QString text = QString::fromStdString(session.updated_at).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    if (parsed.timeSpec() == Qt::LocalTime) {
        const QDateTime zoned(parsed.date(), parsed.time(), naive_zone);
        return zoned.isValid() ? std::optional(zoned) : std::nullopt;
    }
    return parsed;
}

SessionGroup session_group(const chat::ChatSession& session, const QDateTime& now,
                           const QTimeZone& naive_zone) {
    const std::optional<QDateTime> updated = session_update_time(session, naive_zone);
    if (!updated)
        return SessionGroup::Older;
    if (session.pinned)
        return SessionGroup::Pinned;
    const QDateTime now_there = updated->timeSpec() == Qt::TimeZone
                                    ? now.toTimeZone(updated->timeZone())
                                    : now.toOffsetFromUtc(updated->offsetFromUtc());
    if (now_there.date() == updated->date())
        return SessionGroup::Today;
    const qint64 age = updated->secsTo(now);
    if (age < 7 * SECONDS_PER_DAY)
        return SessionGroup::Week;
    if (age < 30 * SECONDS_PER_DAY)
        return SessionGroup::Month;
    return SessionGroup::Older;
}

std::vector<SessionListEntry> session_list_entries(const std::vector<chat::ChatSession>& sessions,
                                                   const QDateTime& now,
                                                   const QTimeZone& naive_zone) {
    struct Keyed {
        std::size_t index;
        bool pinned;
        qint64 updated_ms;
        SessionGroup group;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(sessions.size());
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const auto updated = session_update_time(sessions[i], naive_zone);
        keyed.push_back({i, sessions[i].pinned, updated ? updated->toMSecsSinceEpoch() : 0,
                         session_group(sessions[i], now, naive_zone)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.pinned != b.pinned)
            return a.pinned;
        return a.updated_ms > b.updated_ms;
    });
    std::vector<SessionListEntry> entries;
    entries.reserve(keyed.size() * 2);
    std::optional<SessionGroup> previous;
    for (const Keyed& item : keyed) {
        if (previous != item.group)
            entries.push_back({true, item.group, 0});
        previous = item.group;
        entries.push_back({false, item.group, item.index});
    }
    return entries;
}

QString custom_title_from_input(const QString& entered) {
    return text::left_chars(entered.trimmed(), CUSTOM_TITLE_MAX_CHARS);
}

DrawerGeometry drawer_geometry(const QRect& panel) {
    const int share = static_cast<int>(panel.width() * DRAWER_SHARE);
    const int width = std::clamp(share, DRAWER_MIN_WIDTH, DRAWER_MAX_WIDTH);
    const QRect drawer(panel.left(), panel.top(), width, panel.height());
    const QRect scrim(panel.left() + width, panel.top(), std::max(0, panel.width() - width),
                      panel.height());
    return {drawer, scrim};
}

}  // namespace pet::chat_windows::modern
