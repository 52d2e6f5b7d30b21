// The process-wide services and the one window they present on: which pet
// gets what, what do-not-disturb holds back, and the probe loop of the
// legacy windows' full-screen watcher.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>
#include <string>
#include <vector>

#include "pet/app/multi_window_proxy.h"
#include "pet/app/quiet_state.h"
#include "pet/app/quiet_state_ports.h"
#include "pet/app/shared_subsystems.h"

namespace pet::app {
namespace {

class FakeTarget : public PresentationTarget {
  public:
    bool visible = true;
    bool has_alert = true;
    bool has_bubble = true;
    bool rich_bubble = true;
    bool has_resolve = true;
    bool failing_look = false;
    std::vector<std::string> calls;
    std::vector<bubble::AlertRequest> alerts;
    std::vector<std::pair<QString, int>> bubbles;
    bool busy_flag = false;
    double busy_until = 0.0;
    std::optional<QString> current;
    QVariantMap cat_map;
    bool takes_summary = true;
    bool summary_throws = false;
    bool wants_watch = false;
    // False: the pet's alert queue drops what it is given.
    bool queue_takes_alerts = true;

    bool is_visible() const override { return visible; }
    bool offers_show_alert() const override { return has_alert; }
    bool show_alert(const bubble::AlertRequest& request) override {
        alerts.push_back(request);
        return queue_takes_alerts;
    }
    bool offers_show_bubble() const override { return has_bubble; }
    bool offers_rich_bubble() const override { return rich_bubble; }
    void show_bubble(const QString& text, int duration_ms, bool,
                     const std::vector<bubble::BubbleButton>&) override {
        bubbles.emplace_back(text, duration_ms);
    }
    bool offers_resolve_alert() const override { return has_resolve; }
    void resolve_alert(const QString& id) override {
        calls.push_back("resolve:" + id.toStdString());
    }
    bool offers_hide_bubble() const override { return true; }
    void hide_bubble() override { calls.push_back("hide"); }
    void clear_alerts() override { calls.push_back("clear"); }
    void request_link_anim(const QString& name) override {
        calls.push_back("anim:" + name.toStdString());
    }
    void on_look_synced(const QString&, const QString&) override {
        calls.push_back("look");
        if (failing_look) {
            throw std::runtime_error("session gone");
        }
    }
    bool report_quiet_summary(const QStringList& texts) override {
        calls.push_back("summary:" + std::to_string(texts.size()));
        if (summary_throws) {
            throw std::runtime_error("bubble gone");
        }
        return takes_summary;
    }
    bool dragging() const override { return busy_flag; }
    std::optional<QString> alert_current() const override { return current; }
    QVariantMap cats() const override { return cat_map; }
    double bubble_busy_until() const override { return busy_until; }
    bool watch_required() const override { return wants_watch; }
    bool cursor_hidden_passthrough_enabled() const override { return wants_watch; }
    bool auto_hide_fullscreen() const override { return wants_watch; }
};

class FakeQuiet : public bubble::QuietStatePort {
  public:
    bool active = false;
    QStringList held;
    bool suppression_active(bool) override { return active; }
    void remember(const QString& text) override { held.push_back(text); }
    std::optional<QStringList> take_report() override { return std::nullopt; }
    void ack_report() override {}
};

bubble::AlertRequest alert(const QString& type, bool sticky = false, int duration_ms = 3000) {
    bubble::AlertRequest request;
    request.text = QStringLiteral("有新消息");
    request.alert_type = type;
    request.sticky = sticky;
    request.duration_ms = duration_ms;
    request.priority = 3;
    request.id = QStringLiteral("a1");
    return request;
}

TEST(MultiWindowProxy, AHiddenPetStillLosesItsAlertsButShowsNothingNew) {
    FakeTarget pet;
    pet.visible = false;
    MultiWindowProxy proxy([&pet] { return std::vector<PresentationTarget*>{&pet}; });

    proxy.request_link_anim(QStringLiteral("working"));
    proxy.show_bubble(QStringLiteral("hi"));
    EXPECT_TRUE(pet.bubbles.empty());
    proxy.resolve_alert(QStringLiteral("a1"));
    proxy.resolve_alert(QString());
    proxy.clear_alerts();
    proxy.hide_bubble();
    EXPECT_EQ(pet.calls, (std::vector<std::string>{"resolve:a1", "clear", "hide"}));

    // A pet without a resolve of its own at least closes its bubble.
    pet.calls.clear();
    pet.has_resolve = false;
    proxy.resolve_alert(QStringLiteral("a2"));
    EXPECT_EQ(pet.calls, (std::vector<std::string>{"hide"}));
}

TEST(MultiWindowProxy, AlertsGoToOnePetAndHiddenPetsKeepOnlyStatefulOnes) {
    FakeTarget hidden;
    hidden.visible = false;
    FakeQuiet quiet;
    std::vector<PresentationTarget*> targets{&hidden};
    MultiWindowProxy proxy([&targets] { return targets; }, &quiet);

    EXPECT_FALSE(proxy.show_alert(alert(QStringLiteral("watchdog"))));
    EXPECT_TRUE(proxy.show_alert(alert(QStringLiteral(" Approval "))));
    ASSERT_EQ(hidden.alerts.size(), 1u);

    // Quiet holds the ordinary one back before asking who can see it.
    quiet.active = true;
    EXPECT_TRUE(proxy.show_alert(alert(QStringLiteral("watchdog"))));
    EXPECT_EQ(quiet.held, QStringList{QStringLiteral("有新消息")});
    EXPECT_EQ(hidden.alerts.size(), 1u);
    quiet.active = false;

    // The first visible pet that can, and only that one.
    FakeTarget first;
    FakeTarget second;
    targets = {&hidden, &first, &second};
    EXPECT_TRUE(proxy.show_alert(alert(QStringLiteral("watchdog"))));
    EXPECT_EQ(first.alerts.size(), 1u);
    EXPECT_TRUE(second.alerts.empty());

    // What the queue dropped is not reported as delivered: the agent link
    // delivers it again later.
    first.queue_takes_alerts = false;
    EXPECT_FALSE(proxy.show_alert(alert(QStringLiteral(" Approval "))));
}

TEST(MultiWindowProxy, APetWithoutAlertsGetsTheAlertAsABubble) {
    struct Case {
        bool rich;
        bool sticky;
        int duration_ms;
        int shown_ms;
    };
    for (const Case& c : std::vector<Case>{{true, true, 3000, 0},
                                           {true, false, 3000, 3000},
                                           {false, true, 1000, 4500},
                                           {false, false, 6000, 6000}}) {
        FakeTarget pet;
        pet.has_alert = false;
        pet.rich_bubble = c.rich;
        MultiWindowProxy proxy([&pet] { return std::vector<PresentationTarget*>{&pet}; });
        EXPECT_TRUE(proxy.show_alert(alert(QStringLiteral("watchdog"), c.sticky, c.duration_ms)));
        ASSERT_EQ(pet.bubbles.size(), 1u);
        EXPECT_EQ(pet.bubbles.front().second, c.shown_ms) << c.rich << c.sticky << c.duration_ms;
    }
}

TEST(MultiWindowProxy, StateIsAggregatedOverThePetsAndEmptyWithoutAny) {
    std::vector<PresentationTarget*> targets;
    MultiWindowProxy proxy([&targets] { return targets; });
    EXPECT_FALSE(proxy.is_visible());
    EXPECT_FALSE(proxy.has_presentation_target());
    EXPECT_TRUE(proxy.cats().isEmpty());
    EXPECT_EQ(proxy.bubble_busy_until(), 0.0);
    EXPECT_FALSE(proxy.alert_current());

    FakeTarget a;
    a.visible = false;
    a.busy_until = 12.0;
    FakeTarget b;
    b.busy_flag = true;
    b.busy_until = 7.0;
    b.current = QStringLiteral("b-alert");
    b.cat_map = {{QStringLiteral("cat"), 1}};
    targets = {&a, &b};
    EXPECT_TRUE(proxy.is_visible());
    EXPECT_TRUE(proxy.dragging());
    EXPECT_EQ(proxy.bubble_busy_until(), 12.0);
    EXPECT_EQ(proxy.alert_current(), QStringLiteral("b-alert"));
    EXPECT_EQ(proxy.cats().size(), 1);

    // One failing look callback does not keep the next pet from it.
    a.failing_look = true;
    proxy.on_look_synced(QStringLiteral("q"), QStringLiteral("r"));
    EXPECT_EQ(a.calls.back(), "look");
    EXPECT_EQ(b.calls.back(), "look");
}

class CountingLink : public AgentLinkManagerPort {
  public:
    explicit CountingLink(int& shutdowns, int& redeliveries)
        : shutdowns_(shutdowns), redeliveries_(redeliveries) {}
    void redeliver_pending_requests() override { ++redeliveries_; }
    void shutdown() override {
        ++shutdowns_;
        throw std::runtime_error("monitor stuck");
    }

  private:
    int& shutdowns_;
    int& redeliveries_;
};

SharedSubsystemsDeps deps_with(std::vector<PresentationTarget*>& targets, bool overlay,
                               QuietState* state) {
    SharedSubsystemsDeps deps;
    deps.targets = [&targets] { return targets; };
    deps.overlay_topology = [overlay] { return overlay; };
    deps.feature_active = [](std::string_view feature) { return feature == "agent_link"; };
    deps.quiet_state = state;
    deps.fullscreen_probe = [] { return platform::FullscreenProbe{}; };
    deps.cursor_probe = [] { return platform::CursorState::Showing; };
    return deps;
}

TEST(SharedSubsystems, MonitorsSurviveHidingAndStopOnceAtQuit) {
    std::vector<PresentationTarget*> targets;
    QuietState state;
    int shutdowns = 0;
    int redeliveries = 0;
    SharedSubsystemsDeps deps = deps_with(targets, /*overlay=*/true, &state);
    deps.make_agent_link = [&] { return std::make_unique<CountingLink>(shutdowns, redeliveries); };
    SharedSubsystems shared(std::move(deps));
    shared.create();
    ASSERT_NE(shared.agent_link(), nullptr);
    EXPECT_EQ(shared.proactive(), nullptr) << "its module is not active";

    shared.agent_link()->pause();
    shared.agent_link()->shutdown();  // a pet window closed
    shared.agent_link()->resume();
    EXPECT_EQ(shutdowns, 0);
    EXPECT_EQ(redeliveries, 1);

    // The overlay watches full screen itself: no probe thread.
    shared.start();
    EXPECT_FALSE(shared.fullscreen_watcher()->running());

    shared.stop();
    shared.stop();
    EXPECT_EQ(shutdowns, 1);
    EXPECT_TRUE(shared.agent_link()->stopped());
}

TEST(SharedSubsystems, TheLegacyWindowsGetOneProbeThreadThatStops) {
    std::vector<PresentationTarget*> targets;
    SharedSubsystems shared(deps_with(targets, /*overlay=*/false, nullptr));
    shared.create();
    shared.start();
    EXPECT_TRUE(shared.fullscreen_watcher()->running());
    shared.stop();
    // It ends within one of its waits; the test does not time it.
    while (shared.fullscreen_watcher()->running()) {
        QCoreApplication::processEvents();
    }
}

TEST(SharedSubsystems, TheQuietReportWaitsForAVisiblePetAndAFailingOne) {
    FakeTarget pet;
    pet.visible = false;
    std::vector<PresentationTarget*> targets{&pet};
    QuietState state;
    SharedSubsystems shared(deps_with(targets, true, &state));
    shared.create();
    const auto end_period = [&state](const QString& text) {
        state.start(15);
        state.remember(text);
        state.end_now();
        return *state.take_report();
    };

    QStringList texts = end_period(QStringLiteral("喝水"));
    shared.report_quiet_period(texts);
    EXPECT_TRUE(pet.calls.empty());
    EXPECT_TRUE(state.report_pending()) << "no pet to show it: kept for a later tick";

    pet.visible = true;
    pet.summary_throws = true;
    shared.report_quiet_period(texts);
    EXPECT_TRUE(state.report_pending());

    pet.summary_throws = false;
    shared.report_quiet_period(texts);
    EXPECT_EQ(pet.calls.back(), "summary:1");
    EXPECT_FALSE(state.report_pending());

    // A period that held nothing is closed at once, without a bubble.
    pet.calls.clear();
    state.start(15);
    state.end_now();
    shared.report_quiet_period(*state.take_report());
    EXPECT_TRUE(pet.calls.empty());
    EXPECT_FALSE(state.report_pending());
}

struct LoopRun {
    WatchFlags flags;
    int fullscreen_probes = 0;
    int cursor_probes = 0;
    bool hit = false;
    std::vector<bool> fullscreen_told;
    std::vector<QString> cursor_told;
    std::function<platform::CursorState()> cursor = [] { return platform::CursorState::Hidden; };

    FullscreenWatchLoop loop() {
        FullscreenWatchLoop::Sinks sinks;
        sinks.fullscreen = [this](bool value) { fullscreen_told.push_back(value); };
        sinks.cursor = [this](const QString& state) { cursor_told.push_back(state); };
        return FullscreenWatchLoop(
            flags,
            [this] {
                ++fullscreen_probes;
                return platform::FullscreenProbe{hit, "game"};
            },
            [this] {
                ++cursor_probes;
                return cursor();
            },
            sinks, /*start=*/0.0);
    }
};

TEST(FullscreenWatchLoop, ProbesOnlyWhatThePetsWantAndFullScreenOnceASecond) {
    LoopRun run;
    FullscreenWatchLoop idle = run.loop();
    EXPECT_FALSE(idle.pass(5.0));
    EXPECT_EQ(run.fullscreen_probes + run.cursor_probes, 0);

    run.flags.watch_required = true;
    run.flags.cursor_tracking = true;
    run.flags.auto_hide_fullscreen = true;
    FullscreenWatchLoop loop = run.loop();
    for (int pass = 1; pass < 50; ++pass) {
        EXPECT_TRUE(loop.pass(pass * 0.05));
    }
    EXPECT_EQ(run.cursor_probes, 49);
    EXPECT_EQ(run.cursor_told.size(), 49u) << "told at every poll, changed or not";
    EXPECT_EQ(run.cursor_told.front(), QStringLiteral("HIDDEN"));
    EXPECT_EQ(run.fullscreen_probes, 2);
    EXPECT_TRUE(run.fullscreen_told.empty()) << "no change from the first verdict";

    run.hit = true;
    loop.pass(3.1);
    loop.pass(4.2);
    EXPECT_EQ(run.fullscreen_told, std::vector<bool>{true});
}

TEST(FullscreenWatchLoop, CursorFailuresAreSkippedOrReportedUnknown) {
    LoopRun run;
    run.flags.watch_required = true;
    run.flags.cursor_tracking = true;
    FullscreenWatchLoop loop = run.loop();
    run.cursor = []() -> platform::CursorState { throw std::runtime_error("display busy"); };
    loop.pass(0.05);
    EXPECT_TRUE(run.cursor_told.empty());
    run.cursor = []() -> platform::CursorState { throw 42; };
    loop.pass(0.1);
    EXPECT_EQ(run.cursor_told, std::vector<QString>{QStringLiteral("UNKNOWN")});
}

}  // namespace
}  // namespace pet::app
