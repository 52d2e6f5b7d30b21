// The session watcher: real quits arm it once, a save request only
// prepares, and logind's lock and sleep reach its suspend hook (a stand-in
// logind on a private bus).
#include <memory>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include "pet/media/session_gate.h"
#include "pet/overlay/session_watcher.h"
#include "pet/platform/session_events.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/process_events_until.h"

namespace pet::overlay {
namespace {

// The decoder gate is process-wide: every case leaves it open again.
class SessionWatcherTest : public ::testing::Test {
  protected:
    void SetUp() override { media::set_session_ending(false); }
    void TearDown() override { media::set_session_ending(false); }
};

struct Counts {
    int prepared = 0;
    int ended = 0;
    bool gate_closed_when_ended = false;
};

SessionWatcherHooks counting_hooks(const std::shared_ptr<Counts>& counts) {
    SessionWatcherHooks hooks;
    hooks.prepare_session_end = [counts] { ++counts->prepared; };
    hooks.on_session_end = [counts] {
        ++counts->ended;
        counts->gate_closed_when_ended = media::session_ending();
    };
    return hooks;
}

// One real pass of the event loop that ends with aboutToQuit.
void run_and_quit_event_loop() {
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

// What a session manager's save request emits; the watcher's handler takes
// no argument, so no session manager object is needed.
void emit_commit_data_request() {
    const int index =
        QGuiApplication::staticMetaObject.indexOfSignal("commitDataRequest(QSessionManager&)");
    ASSERT_GE(index, 0);
    void* args[] = {nullptr, nullptr};
    QMetaObject::activate(qApp, &QGuiApplication::staticMetaObject,
                          index - QGuiApplication::staticMetaObject.methodOffset(), args);
}

TEST_F(SessionWatcherTest, RepeatedEndsRunTheStepsOnceAfterTheDecoderGateCloses) {
    auto counts = std::make_shared<Counts>();
    SessionWatcher watcher(qApp, counting_hooks(counts));
    ASSERT_TRUE(watcher.install());
    EXPECT_TRUE(watcher.install());  // idempotent

    run_and_quit_event_loop();
    watcher.arm(QStringLiteral("sigterm"));
    run_and_quit_event_loop();

    EXPECT_TRUE(watcher.armed());
    EXPECT_EQ(counts->ended, 1);
    EXPECT_TRUE(counts->gate_closed_when_ended);
    EXPECT_TRUE(media::session_ending());
}

TEST_F(SessionWatcherTest, SaveRequestWithoutQuitOnlyPreparesThenAQuitArms) {
    auto counts = std::make_shared<Counts>();
    SessionWatcher watcher(qApp, counting_hooks(counts));
    ASSERT_TRUE(watcher.install());

    emit_commit_data_request();
    emit_commit_data_request();

    EXPECT_EQ(counts->prepared, 2);
    EXPECT_FALSE(watcher.armed());
    EXPECT_EQ(counts->ended, 0);
    EXPECT_FALSE(media::session_ending());

    run_and_quit_event_loop();
    EXPECT_TRUE(watcher.armed());
    EXPECT_EQ(counts->ended, 1);

    // After the end a late save request changes nothing.
    emit_commit_data_request();
    EXPECT_EQ(counts->prepared, 2);
}

TEST_F(SessionWatcherTest, FailingEndStepsStillLeaveTheGateClosedAndUninstallStopsListening) {
    SessionWatcherHooks hooks;
    hooks.on_session_end = [] { throw std::runtime_error("boom"); };
    SessionWatcher failing(qApp, hooks);
    failing.install();
    run_and_quit_event_loop();
    EXPECT_TRUE(failing.armed());
    EXPECT_TRUE(media::session_ending());

    media::set_session_ending(false);
    auto counts = std::make_shared<Counts>();
    SessionWatcher removed(qApp, counting_hooks(counts));
    removed.install();
    EXPECT_TRUE(removed.uninstall());
    EXPECT_FALSE(removed.uninstall());
    run_and_quit_event_loop();
    EXPECT_FALSE(removed.armed());
    EXPECT_EQ(counts->ended, 0);
}

// --- logind ---------------------------------------------------------------

using PrivateBus = pet::testing::PrivateSessionBus;

const QString SESSION_PATH = QStringLiteral("/org/freedesktop/login1/session/_3");

class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
  public slots:
    QDBusObjectPath GetSession(const QString& id) {
        return QDBusObjectPath(id == QStringLiteral("auto") ? SESSION_PATH : QStringLiteral("/"));
    }
};

bool wait_until(const std::function<bool()>& done, int bound_ms = 30000) {
    return pet::testing::process_events_until(done, bound_ms);
}

TEST_F(SessionWatcherTest, LogindLockUnlockAndSleepReachTheSuspendHook) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    QDBusConnection service = bus.connect(QStringLiteral("fake-logind"));
    ASSERT_TRUE(service.isConnected());
    FakeLogindManager manager;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));

    auto reports = std::make_shared<std::vector<std::pair<bool, QString>>>();
    SessionWatcherHooks hooks;
    hooks.on_suspend_change = [reports](bool active, const QString& label) {
        reports->emplace_back(active, label);
    };
    SessionWatcher watcher(qApp, hooks, bus.connect(QStringLiteral("pet-client")));
    ASSERT_TRUE(watcher.install());
    ASSERT_NE(watcher.suspend_source(), nullptr);
    ASSERT_TRUE(wait_until([&] { return !watcher.suspend_source()->session_path().isEmpty(); }));
    EXPECT_EQ(watcher.suspend_source()->session_path(), SESSION_PATH);

    const auto send = [&](const QString& path, const QString& interface, const QString& name,
                          QVariantList args = {}) {
        auto signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(args);
        ASSERT_TRUE(service.send(signal));
    };
    const QString session_interface = QStringLiteral("org.freedesktop.login1.Session");
    const QString manager_interface = QStringLiteral("org.freedesktop.login1.Manager");
    // Another session's lock is not ours.
    send(QStringLiteral("/org/freedesktop/login1/session/_9"), session_interface,
         QStringLiteral("Lock"));
    send(SESSION_PATH, session_interface, QStringLiteral("Lock"));
    send(SESSION_PATH, session_interface, QStringLiteral("Unlock"));
    send(QStringLiteral("/org/freedesktop/login1"), manager_interface,
         QStringLiteral("PrepareForSleep"), {true});
    send(QStringLiteral("/org/freedesktop/login1"), manager_interface,
         QStringLiteral("PrepareForSleep"), {false});

    ASSERT_TRUE(wait_until([&] { return reports->size() >= 4; }));
    const std::vector<std::pair<bool, QString>> expected = {
        {true, QStringLiteral("session_lock")},
        {false, QStringLiteral("session_unlock")},
        {true, QStringLiteral("power_suspend")},
        {false, QStringLiteral("power_resume")}};
    EXPECT_EQ(*reports, expected);
    // Suspend reports never arm.
    EXPECT_FALSE(watcher.armed());
}

}  // namespace
}  // namespace pet::overlay

#include "session_watcher_test.moc"
