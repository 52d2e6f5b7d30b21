// Jobs whose answers come back on the GUI thread: an answer runs there,
// nothing runs after shutdown (not even an answer already queued), and
// shutdown waits for its running jobs within one bound for them all.
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "pet/base/gui_delivered_worker.h"
#include "tests/support/process_events_until.h"

namespace pet {
namespace {

constexpr int BOUND_MS = 30000;

TEST(GuiDeliveredWorker, AnswersRunOnTheGuiThreadUntilShutdown) {
    GuiDeliveredWorker worker("test-worker");
    QThread* answered_on = nullptr;
    int answers = 0;
    ASSERT_TRUE(worker.start([&](const std::atomic<bool>&) -> std::function<void()> {
        return [&] {
            answered_on = QThread::currentThread();
            ++answers;
        };
    }));
    ASSERT_TRUE(testing::process_events_until([&] { return answers == 1; }, BOUND_MS));
    EXPECT_EQ(answered_on, QCoreApplication::instance()->thread());

    // This job's answer is queued before shutdown but not yet run.
    ASSERT_TRUE(worker.start(
        [&](const std::atomic<bool>&) -> std::function<void()> { return [&] { ++answers; }; }));
    // Waited for without running the event loop, which would run it.
    for (int waited = 0; worker.running() != 0 && waited < BOUND_MS; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(worker.running(), 0);
    EXPECT_TRUE(worker.shutdown(1.0));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1) << "an answer ran after shutdown";
    EXPECT_TRUE(worker.shut_down());
    EXPECT_FALSE(worker.start([](const std::atomic<bool>&) { return std::function<void()>(); }));
}

TEST(GuiDeliveredWorker, ShutdownSaysWhetherEveryJobEndedAndCancelsThem) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto cancelled = std::make_shared<std::atomic<int>>(0);
    GuiDeliveredWorker worker("test-worker");
    // One job that listens to the cancel flag, one that does not.
    worker.start([cancelled](const std::atomic<bool>& cancel) -> std::function<void()> {
        while (!cancel.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ++*cancelled;
        return {};
    });
    worker.start([release](const std::atomic<bool>&) -> std::function<void()> {
        while (!release->load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
    });
    EXPECT_FALSE(worker.shutdown(0.05));
    ASSERT_TRUE(testing::process_events_until([&] { return cancelled->load() == 1; }, BOUND_MS));
    release->store(true);
    EXPECT_TRUE(worker.shutdown(BOUND_MS / 1000.0));
    EXPECT_EQ(worker.running(), 0);
}

}  // namespace
}  // namespace pet
