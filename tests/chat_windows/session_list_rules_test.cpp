#include "pet/chat_windows/session_list_rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pet::chat_windows::modern {
namespace {

using chat::ChatSession;

ChatSession stamped(const std::string& updated_at, bool pinned = false) {
    ChatSession session = ChatSession::create("ava", "openai-main", "");
    session.updated_at = updated_at;
    session.pinned = pinned;
    return session;
}

const QDateTime NOW = QDateTime::fromString("2026-05-20T23:00:00Z", Qt::ISODate);

TEST(SessionGroup, FollowsPinAndRecencyInTheStoredTimesZone) {
    const QTimeZone shanghai("Asia/Shanghai");
    const struct {
        const char* updated_at;
        bool pinned;
        SessionGroup group;
    } cases[] = {
        {"2026-05-20T01:00:00.000000+00:00", false, SessionGroup::Today},
        {"2026-05-20T01:00:00.000000+00:00", true, SessionGroup::Pinned},
        {"not a time", true, SessionGroup::Older},
        {"", false, SessionGroup::Older},
        // 23:30 in Shanghai is 15:30 UTC of the same day, but there it is
        // already the next morning.
        {"2026-05-20T23:30:00+08:00", false, SessionGroup::Week},
        {"2026-05-19T23:59:59+00:00", false, SessionGroup::Week},
        {"2026-05-24T10:00:00+00:00", false, SessionGroup::Week},  // future, another date
        {"2026-05-13T23:00:01+00:00", false, SessionGroup::Week},
        {"2026-05-13T23:00:00+00:00", false, SessionGroup::Month},
        {"2026-04-20T23:00:01+00:00", false, SessionGroup::Month},
        {"2026-04-20T23:00:00+00:00", false, SessionGroup::Older},
        // Without an offset the time is read in the given zone: 06:00 in
        // Shanghai is the next day's date there, seen from 23:00 UTC.
        {"2026-05-21T06:00:00", false, SessionGroup::Today},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.updated_at);
        EXPECT_EQ(session_group(stamped(c.updated_at, c.pinned), NOW, shanghai), c.group);
    }
}

TEST(SessionListEntries, PinnedFirstThenEachGroupUnderOneHeader) {
    const std::vector<ChatSession> sessions = {
        stamped("2026-05-20T01:00:00+00:00"),        // 0 today
        stamped("2026-05-01T09:00:00+00:00"),        // 1 30 days
        stamped("2026-05-18T09:00:00+00:00", true),  // 2 pinned, older pin
        stamped("2025-12-01T09:00:00+00:00"),        // 3 older
        stamped("2026-05-19T09:00:00+00:00", true),  // 4 pinned, newest pin
        stamped("broken", true),                     // 5 pinned without a time
        stamped("2026-05-16T09:00:00+00:00"),        // 6 7 days
    };
    const std::vector<SessionListEntry> expected = {
        {true, SessionGroup::Pinned, 0},  {false, SessionGroup::Pinned, 4},
        {false, SessionGroup::Pinned, 2}, {true, SessionGroup::Older, 0},
        {false, SessionGroup::Older, 5},  {true, SessionGroup::Today, 0},
        {false, SessionGroup::Today, 0},  {true, SessionGroup::Week, 0},
        {false, SessionGroup::Week, 6},   {true, SessionGroup::Month, 0},
        {false, SessionGroup::Month, 1},  {true, SessionGroup::Older, 0},
        {false, SessionGroup::Older, 3},
    };
    EXPECT_EQ(session_list_entries(sessions, NOW, QTimeZone::utc()), expected);
    EXPECT_TRUE(session_list_entries({}, NOW).empty());
}

TEST(CustomTitleFromInput, TrimsAndKeepsSixtyCharacters) {
    const QString eighty = QString(80, QChar(u'名'));
    EXPECT_EQ(custom_title_from_input(eighty), QString(60, QChar(u'名')));
    EXPECT_EQ(custom_title_from_input("  周末计划  "), "周末计划");
    EXPECT_EQ(custom_title_from_input(" \t "), "");
    // Characters outside the basic plane count once and are never split.
    QString faces;
    for (int i = 0; i < 61; ++i)
        faces += QString::fromUtf8("😀");
    EXPECT_EQ(custom_title_from_input(faces), faces.left(120));
}

TEST(DrawerGeometry, TakesThreeQuartersHeldToItsRange) {
    const struct {
        int panel_width;
        int drawer_width;
    } cases[] = {{546, 286}, {376, 285}, {300, 228}, {250, 220}, {200, 220}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel_width);
        const DrawerGeometry geometry = drawer_geometry(QRect(0, 0, c.panel_width, 500));
        EXPECT_EQ(geometry.drawer, QRect(0, 0, c.drawer_width, 500));
        EXPECT_EQ(geometry.scrim.left(), c.drawer_width);
        EXPECT_EQ(geometry.scrim.width(), std::max(0, c.panel_width - c.drawer_width));
        EXPECT_EQ(geometry.scrim.height(), 500);
    }
}

}  // namespace
}  // namespace pet::chat_windows::modern
