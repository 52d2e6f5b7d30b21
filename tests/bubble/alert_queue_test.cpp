// The alert queue's scenarios over a fake host: preemption, ids, the bound,
// the four gates, the do-not-disturb summary and the sticky re-show.
#include <gtest/gtest.h>

#include "pet/bubble/alert_queue.h"
#include "pet/bubble/bubble_gates.h"
#include "pet/bubble/click_lines.h"
#include "pet/bubble/quiet_summary.h"
#include "tests/bubble/fake_pet_host.h"
#include "tests/support/captured_log.h"

namespace pet::bubble {
namespace {

using testing::alert;
using testing::FakeHost;
using testing::queued_ids;
using WarningLog = pet::testing::CapturedLog;

QString current_id(FakeHost& host) {
    return host.state.current ? host.state.current->id : QStringLiteral("<none>");
}

TEST(AlertQueue, AnUrgentArrivalPreemptsAndTheStickyOneReturnsAfterIt) {
    FakeHost host;
    EXPECT_EQ(show_alert(host, alert("old", 3)), AlertOutcome::Shown);
    EXPECT_EQ(show_alert(host, alert("urgent", 0)), AlertOutcome::Shown);
    EXPECT_EQ(current_id(host), "urgent");
    EXPECT_EQ(host.state.current->preempted_alert_id, "old");
    EXPECT_EQ(queued_ids(host.state), QStringList{"old"});
    EXPECT_EQ(host.bubble.current.text, "text of urgent");

    resolve_alert(host, "urgent");
    EXPECT_EQ(current_id(host), "old");
    EXPECT_EQ(host.bubble.current.text, "text of old");
    EXPECT_TRUE(host.state.sticky_bubble_active);
}

TEST(AlertQueue, PreemptionKeepsOnlyWhatTheRulesKeep) {
    struct Case {
        const char* name;
        int old_priority;
        bool old_sticky;
        int new_priority;
        bool old_waits;
    };
    const Case cases[] = {
        {"sticky priority 1 is dropped", 1, true, 0, false},
        {"a tie never preempts", 3, true, 3, true},
        {"sticky priority 2 waits again", 2, true, 1, true},
        {"timed priority 3 waits again", 3, false, 0, true},
        {"timed priority 1 is dropped", 1, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        show_alert(host, alert("old", c.old_priority, c.old_sticky));
        show_alert(host, alert("new", c.new_priority));
        const bool tie = c.old_priority == c.new_priority;
        EXPECT_EQ(current_id(host), tie ? "old" : "new");
        EXPECT_EQ(queued_ids(host.state).contains("old") || current_id(host) == "old", c.old_waits);
    }
}

TEST(AlertQueue, APreemptedTimedAlertWaitsWithItsRemainingTime) {
    FakeHost host;
    AlertRequest timed = alert("timed", 3, false);
    timed.duration_ms = 5000;
    show_alert(host, timed);
    host.now += 2.0;
    show_alert(host, alert("urgent", 0));
    ASSERT_EQ(queued_ids(host.state), QStringList{"timed"});
    EXPECT_EQ(host.state.queue.front().duration_ms, 3000);

    resolve_alert(host, "urgent");
    EXPECT_EQ(current_id(host), "timed");
    EXPECT_EQ(host.bubble.current.duration_ms, 3000);
    EXPECT_FALSE(host.bubble.current.sticky);
}

TEST(AlertQueue, AnIdUpdatesTheCurrentAlertInPlaceOrReplacesTheWaitingOne) {
    FakeHost host;
    show_alert(host, alert("a", 3));
    show_alert(host, alert("b", 3));
    const size_t shows = host.bubble.shows.size();

    AlertRequest update = alert("a", 3);
    update.text = QStringLiteral("new text");
    EXPECT_EQ(show_alert(host, update), AlertOutcome::Shown);
    EXPECT_EQ(host.bubble.current.text, "new text");
    EXPECT_EQ(host.state.sticky_text, "new text");
    EXPECT_EQ(host.bubble.shows.size(), shows + 1);  // shown again, not a second bubble
    EXPECT_EQ(queued_ids(host.state), QStringList{"b"});

    FakeHost held;
    held.flying = true;
    show_alert(held, alert("b", 3));
    show_alert(held, alert("c", 3));
    AlertRequest urgent_b = alert("b", 1);
    urgent_b.text = QStringLiteral("urgent b");
    EXPECT_EQ(show_alert(held, urgent_b), AlertOutcome::Queued);
    EXPECT_EQ(queued_ids(held.state), (QStringList{"b", "c"}));
    EXPECT_EQ(held.state.queue.front().text, "urgent b");
}

TEST(AlertQueue, AFullQueueEvictsTheOldestLeastUrgentOrRefuses) {
    WarningLog warnings(log::Level::Warning);
    FakeHost host;
    show_alert(host, alert("current", 3));
    for (int i = 0; i < ALERT_QUEUE_LIMIT; ++i) {
        show_alert(host, alert(QStringLiteral("w%1").arg(i), 3));
    }
    ASSERT_EQ(host.state.queue.size(), size_t(ALERT_QUEUE_LIMIT));

    EXPECT_EQ(show_alert(host, alert("same", 3)), AlertOutcome::Queued);
    EXPECT_EQ(host.state.queue.front().id, "w1");
    EXPECT_EQ(host.state.queue.back().id, "same");
    EXPECT_EQ(show_alert(host, alert("less", 4)), AlertOutcome::Dropped);
    EXPECT_EQ(host.state.queue.size(), size_t(ALERT_QUEUE_LIMIT));
    EXPECT_EQ(host.state.overflow_count, 2);
    const std::vector<std::string> lines = warnings.texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "提醒队列已满(64)：evict priority=3 alertType=watchdog alertId=same droppedId=w0 "
              "overflowCount=1");
    EXPECT_EQ(lines[1],
              "提醒队列已满(64)：reject priority=4 alertType=watchdog alertId=less droppedId= "
              "overflowCount=2");
}

TEST(AlertQueue, APreemptedAlertPutBackIntoAFullQueueIsTheOneEvicted) {
    WarningLog warnings(log::Level::Warning);
    FakeHost host;
    show_alert(host, alert("current", 3));
    for (int i = 0; i < ALERT_QUEUE_LIMIT; ++i) {
        show_alert(host, alert(QStringLiteral("w%1").arg(i), 3));
    }
    EXPECT_EQ(show_alert(host, alert("urgent", 2)), AlertOutcome::Shown);
    EXPECT_EQ(current_id(host), "urgent");
    EXPECT_FALSE(queued_ids(host.state).contains("current"));
    EXPECT_FALSE(queued_ids(host.state).contains("w0"));
    EXPECT_EQ(host.state.queue.size(), size_t(ALERT_QUEUE_LIMIT - 1));
    EXPECT_EQ(host.state.overflow_count, 2);
    EXPECT_EQ(warnings.count_containing("droppedId=current "), 1);
    EXPECT_EQ(warnings.count_containing("droppedId=w0 "), 1);
}

TEST(AlertQueue, TimedAlertsAndRedirectsUseTheirDefaultDurations) {
    FakeHost host;
    show_alert(host, alert("timed", 3, false));
    EXPECT_EQ(host.bubble.current.duration_ms, DEFAULT_ALERT_DURATION_MS);
    host.bubble.time_out();
    EXPECT_FALSE(host.state.current);

    host.visible = false;
    host.redirect_accepts = true;
    EXPECT_EQ(show_alert(host, alert("feedback", 3, false)), AlertOutcome::Redirected);
    ASSERT_EQ(host.redirected.size(), 1u);
    EXPECT_EQ(host.redirected[0].duration_ms, HIDDEN_REDIRECT_DURATION_MS);
}

TEST(AlertQueue, SettingsSuppressionDropsOrdinaryAlertsAndHoldsSurvivors) {
    FakeHost host;
    set_bubble_suppressed(host, true);
    EXPECT_EQ(show_alert(host, alert("plain", 3)), AlertOutcome::Dropped);
    EXPECT_EQ(show_alert(host, alert("ask", 3, true, "approval")), AlertOutcome::Queued);
    AlertRequest buttoned = alert("watch", 1);
    buttoned.buttons = {{QStringLiteral("好"), [] {}}};
    EXPECT_EQ(show_alert(host, buttoned), AlertOutcome::Queued);
    EXPECT_FALSE(host.bubble.visible);

    set_bubble_suppressed(host, false);
    EXPECT_EQ(current_id(host), "watch");
    EXPECT_EQ(queued_ids(host.state), QStringList{"ask"});
}

TEST(AlertQueue, SuppressionHidesTheCurrentAlertAndItsEndDropsAnOrdinaryOne) {
    FakeHost host;
    show_alert(host, alert("ask", 3, true, "approval"));
    set_bubble_suppressed(host, true);
    EXPECT_FALSE(host.bubble.visible);
    EXPECT_EQ(current_id(host), "ask");
    set_bubble_suppressed(host, false);
    EXPECT_TRUE(host.bubble.visible);
    EXPECT_EQ(host.bubble.current.text, "text of ask");

    hide_bubble(host);
    show_alert(host, alert("plain", 3));
    show_alert(host, alert("next", 3));
    set_bubble_suppressed(host, true);
    set_bubble_suppressed(host, false);
    EXPECT_EQ(current_id(host), "next");
}

TEST(AlertQueue, AnAlertArrivingInFlightWaitsForTheLanding) {
    FakeHost host;
    host.flying = true;
    EXPECT_EQ(show_alert(host, alert("plain", 3, false)), AlertOutcome::Queued);
    EXPECT_FALSE(host.bubble.visible);
    host.flying = false;
    restore_after_suppression(host);
    EXPECT_EQ(current_id(host), "plain");
    EXPECT_TRUE(host.bubble.visible);
}

TEST(AlertQueue, DoNotDisturbHoldsOrdinaryAlertsForOneSummary) {
    FakeHost host;
    host.quiet.manual = true;
    host.quiet.entered = true;
    EXPECT_EQ(show_alert(host, alert("plain", 3)), AlertOutcome::Deferred);
    EXPECT_TRUE(host.state.queue.empty());
    EXPECT_EQ(show_alert(host, alert("ask", 3, true, "approval")), AlertOutcome::Shown);
    hide_bubble(host);

    host.quiet.manual = false;
    EXPECT_TRUE(deliver_quiet_summary(host));
    EXPECT_EQ(host.state.current->alert_type, "lifecycle");
    EXPECT_EQ(host.bubble.current.duration_ms, 9000);
    EXPECT_EQ(host.bubble.current.text, "免打扰期间有 1 条提醒：text of plain");
    EXPECT_TRUE(host.quiet.held.isEmpty());
}

TEST(AlertQueue, WaitingOrdinaryAlertsAtTheHeadAreDeferredWhenPumpedInQuiet) {
    FakeHost host;
    host.flying = true;
    show_alert(host, alert("plain", 3));
    show_alert(host, alert("ask", 4, true, "question"));
    show_alert(host, alert("later", 5));
    host.flying = false;
    host.quiet.manual = true;
    restore_after_suppression(host);
    EXPECT_EQ(host.quiet.remembered, QStringList{"text of plain"});
    EXPECT_EQ(current_id(host), "ask");
    EXPECT_EQ(queued_ids(host.state), QStringList{"later"});
}

TEST(AlertQueue, TheSummaryTextCutsTheLatestItem) {
    const QString seventy(70, QChar(u'字'));
    EXPECT_EQ(quiet_summary_text({QStringLiteral("a"), seventy}),
              QStringLiteral("免打扰期间有 2 条提醒，最近一条：") + QString(60, QChar(u'字')) +
                  QStringLiteral("…"));
    EXPECT_EQ(quiet_summary_text({QStringLiteral(" "), QString()}), QString());
    FakeHost host;
    EXPECT_FALSE(report_quiet_summary(host, {QStringLiteral("  ")}));
    EXPECT_FALSE(host.bubble.visible);
}

TEST(AlertQueue, TheSummaryIsAcknowledgedOnlyWhenTheQueueTookIt) {
    FakeHost host;
    for (int i = 0; i < ALERT_QUEUE_LIMIT + 1; ++i) {
        show_alert(host, alert(QStringLiteral("w%1").arg(i), 2));
    }
    host.quiet.entered = true;
    host.quiet.held = {QStringLiteral("held")};
    EXPECT_FALSE(deliver_quiet_summary(host));  // less urgent than all 64 waiting: refused
    EXPECT_EQ(host.quiet.held, QStringList{"held"});

    clear_alerts(host);
    EXPECT_TRUE(deliver_quiet_summary(host));
    EXPECT_TRUE(host.quiet.held.isEmpty());
}

TEST(AlertQueue, WhileHiddenFeedbackIsRedirectedAndWhatMustBeAnsweredWaits) {
    FakeHost host;
    host.visible = false;
    EXPECT_EQ(show_alert(host, alert("feedback", 3, false)), AlertOutcome::Dropped);
    host.redirect_accepts = true;
    EXPECT_EQ(show_alert(host, alert("feedback", 3, false)), AlertOutcome::Redirected);

    AlertRequest buttoned = alert("confirm", 3);
    buttoned.buttons = {{QStringLiteral("好"), [] {}}};
    EXPECT_EQ(show_alert(host, buttoned), AlertOutcome::Queued);
    host.redirect_accepts = false;
    EXPECT_EQ(show_alert(host, alert("ask", 3, true, "approval")), AlertOutcome::Queued);
    EXPECT_EQ(host.redirected.size(), 2u);  // the refused approval asked once
    EXPECT_FALSE(host.bubble.visible);

    host.visible = true;
    present_after_shown(host);
    EXPECT_EQ(current_id(host), "confirm");
    EXPECT_EQ(host.bubble.current.buttons, 1);
}

// A coloured hint stays coloured on every showing of its alert, and keeps
// only its words where it goes while the pets are hidden.
TEST(AlertQueue, ARichSubtitleStaysRichOnTheBubbleAndIsPlainWhenRedirected) {
    const QString hint = QStringLiteral("现在<span style=\"color:#e5484d\">高峰</span>");
    FakeHost host;
    AlertRequest sticky = alert("tier", 3);
    sticky.subtitle = hint;
    sticky.subtitle_rich = true;
    show_alert(host, sticky);
    EXPECT_TRUE(host.bubble.current.subtitle_rich);
    host.bubble.hide();  // covered: the sticky alert comes back as it was
    EXPECT_EQ(host.bubble.current.subtitle, hint);
    EXPECT_TRUE(host.bubble.current.subtitle_rich);

    AlertRequest timed = alert("plain", 0, false);
    timed.subtitle = QStringLiteral("a <b> c");
    show_alert(host, timed);
    EXPECT_FALSE(host.bubble.current.subtitle_rich);

    host.visible = false;
    host.redirect_accepts = true;
    AlertRequest hidden = alert("hidden", 3, false);
    hidden.subtitle = hint;
    hidden.subtitle_rich = true;
    EXPECT_EQ(show_alert(host, hidden), AlertOutcome::Redirected);
    EXPECT_EQ(host.redirected.back().subtitle, QStringLiteral("现在高峰"));
}

TEST(AlertQueue, AStickyAlertComesBackWhenCoveredButOnlyOnceWithinTheDebounce) {
    FakeHost host;
    show_alert(host, alert("sticky", 3));
    const size_t shows = host.bubble.shows.size();
    host.bubble.hide();
    EXPECT_EQ(host.bubble.shows.size(), shows + 1);
    host.now += 0.1;
    host.bubble.hide();
    EXPECT_EQ(host.bubble.shows.size(), shows + 1);
    EXPECT_FALSE(host.bubble.visible);
    host.now += 0.3;
    host.bubble.hide();  // hidden already: no signal
    host.bubble.show_text("line", {}, 3000, {});
    host.bubble.time_out();
    EXPECT_EQ(host.bubble.current.text, "text of sticky");
}

TEST(AlertQueue, AClickLineOverATimedAlertHandsItBackItsRemainingTime) {
    FakeHost host;
    host.bindings["vurodadu/poke"] = {"a click line"};
    AlertRequest timed = alert("timed", 3, false);
    timed.duration_ms = 5000;
    show_alert(host, timed);
    host.now += 1.5;
    ASSERT_TRUE(show_click_self_talk(host, "poke"));
    EXPECT_EQ(host.bubble.current.text, "a click line");
    host.now += 3.2;
    host.bubble.time_out();
    EXPECT_EQ(current_id(host), "timed");
    EXPECT_EQ(host.bubble.current.text, "text of timed");
    EXPECT_EQ(host.bubble.current.duration_ms, 3500);

    host.bubble.time_out();
    EXPECT_FALSE(host.state.current);
}

TEST(AlertQueue, ResolveClearAndAMissingBubble) {
    FakeHost host;
    show_alert(host, alert("a", 3));
    show_alert(host, alert("b", 3));
    resolve_alert(host, "");
    resolve_alert(host, "b");
    EXPECT_EQ(current_id(host), "a");
    EXPECT_TRUE(host.state.queue.empty());

    show_alert(host, alert("c", 3));
    clear_alerts(host);
    EXPECT_FALSE(host.state.current);
    EXPECT_TRUE(host.state.queue.empty());
    EXPECT_FALSE(host.state.sticky_bubble_active);
    EXPECT_FALSE(host.bubble.visible);

    host.bubble.destroyed = true;
    EXPECT_EQ(show_alert(host, alert("d", 3)), AlertOutcome::Queued);
    EXPECT_EQ(queued_ids(host.state), QStringList{"d"});
    EXPECT_FALSE(host.state.sticky_bubble_active);
}

TEST(AlertQueue, SurvivorsOfSuppression) {
    EXPECT_TRUE(alert_survives_suppression(" Approval ", false, false, 3));
    EXPECT_TRUE(alert_survives_suppression("task_complete", false, false, 9));
    EXPECT_TRUE(alert_survives_suppression("watchdog", true, false, 1));
    EXPECT_TRUE(alert_survives_suppression("watchdog", false, true, 0));
    EXPECT_FALSE(alert_survives_suppression("watchdog", true, true, 2));
    EXPECT_FALSE(alert_survives_suppression("watchdog", false, false, 0));
}

TEST(AlertQueue, EveryStatefulTypeSurvivesSuppression) {
    const std::vector<QString> stateful = stateful_alert_types();
    EXPECT_EQ(stateful.size(), 5U);
    for (const QString& type : stateful) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_TRUE(is_stateful_alert_type(" " + type.toUpper() + " "));
        EXPECT_TRUE(alert_survives_suppression(type, false, false, 9));
    }
    // The agent's own approval request is held like a plain approval.
    EXPECT_TRUE(is_stateful_alert_type("zuzazo"));
    EXPECT_FALSE(is_stateful_alert_type("turn/end"));
}

}  // namespace
}  // namespace pet::bubble
