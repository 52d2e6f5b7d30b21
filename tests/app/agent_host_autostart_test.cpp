// The agent host's start with the pet and its stop, against a launcher that
// records what it is asked and can hold its slow command search open.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "pet/app/agent_host_autostart.h"

namespace pet::app {
namespace {

class RecordingLauncher : public HarnessLauncher {
  public:
    // While true, launch waits in its "command search".
    bool hold = false;
    std::vector<std::string> calls;

    Outcome launch(const std::string& target, const std::function<bool()>& cancelled) override {
        std::unique_lock lock(mutex_);
        searching_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !hold; });
        if (cancelled()) {
            calls.push_back("aborted " + target);
            return {"aborted", ""};
        }
        calls.push_back("started " + target);
        return {"started", ""};
    }
    std::vector<pid_t> stop_self_launched() override {
        std::lock_guard lock(mutex_);
        calls.push_back("stop");
        return {};
    }
    void wait_searching() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return searching_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        hold = false;
        changed_.notify_all();
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex_);
        return calls;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool searching_ = false;
};

struct AgentHostFixture {
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    AgentHostWishes wishes{true, true, "auto"};
    AgentHostAutostart host{launcher, [this] { return wishes; }};
};

using Calls = std::vector<std::string>;

TEST(AgentHostAutostart, StartsOnceOnlyWhenBothTheLinkAndTheAutostartAreWanted) {
    {
        AgentHostFixture f;
        f.wishes.link_wanted = false;
        f.host.maybe_autostart_harness();
        ASSERT_TRUE(f.host.join(10.0));
        EXPECT_TRUE(f.launcher->seen().empty());
    }
    AgentHostFixture f;
    f.wishes.target = "desktop";
    f.host.maybe_autostart_harness();
    f.host.maybe_autostart_harness();
    ASSERT_TRUE(f.host.join(10.0));
    EXPECT_EQ(f.launcher->seen(), Calls{"started desktop"});
}

TEST(AgentHostAutostart, ALinkSwitchedOffDuringTheSearchStartsNothingAndStopsOwnHosts) {
    AgentHostFixture f;
    f.launcher->hold = true;
    f.host.maybe_autostart_harness();
    f.launcher->wait_searching();
    f.wishes.link_wanted = false;
    f.host.config_changed();
    f.launcher->release();
    ASSERT_TRUE(f.host.join(10.0));
    const Calls calls = f.launcher->seen();
    // The stop of the change and the start's own undoing, in either order.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "aborted auto"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "started auto"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "stop"), 2);
}

TEST(AgentHostAutostart, QuitWhileSearchingStartsNothingAndTheSessionEndStopsNothing) {
    AgentHostFixture f;
    f.launcher->hold = true;
    f.host.maybe_autostart_harness();
    f.launcher->wait_searching();
    f.host.session_ending();
    f.launcher->release();
    f.host.stop_own();
    ASSERT_TRUE(f.host.join(10.0));
    EXPECT_EQ(f.launcher->seen(), Calls{"aborted auto"});
}

TEST(AgentHostAutostart, AConfigChangeStopsOnlyWhileTheLinkIsOff) {
    AgentHostFixture f;
    f.host.config_changed();
    ASSERT_TRUE(f.host.join(10.0));
    EXPECT_TRUE(f.launcher->seen().empty());
    f.wishes.link_wanted = false;
    f.host.config_changed();
    ASSERT_TRUE(f.host.join(10.0));
    EXPECT_EQ(f.launcher->seen(), Calls{"stop"});
    // A user-level quit stops what this process started.
    f.host.stop_own();
    EXPECT_EQ(f.launcher->seen(), (Calls{"stop", "stop"}));
}

}  // namespace
}  // namespace pet::app
