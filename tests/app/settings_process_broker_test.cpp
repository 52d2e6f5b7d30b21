// The settings broker over a recording launcher, a fake clock and a real
// lock file: one process per request burst, the already-open notices, and
// a stale lock that never blocks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include "pet/app/settings_process.h"
#include "pet/app/settings_process_broker.h"
#include "pet/config/config.h"
#include "pet/settings/modern_settings_dialog.h"
#include "tests/support/temp_data_dir.h"

namespace pet::app {
namespace {

struct Recorder {
    std::vector<SettingsLaunch> launches;
    std::vector<std::string> notices;
    double now = 100.0;
};

class SettingsBrokerTest : public ::testing::Test {
  protected:
    SettingsProcessBroker& broker() {
        if (!broker_) {
            SettingsBrokerDeps deps;
            deps.data_dir = folder_.path().toStdString();
            deps.program = QStringLiteral("/opt/kyv/kyv-pet");
            deps.notify = [this](const std::string& title, const std::string& text) {
                EXPECT_EQ(title, "桌宠设置");
                seen_.notices.push_back(text);
            };
            deps.start_detached = [this](const SettingsLaunch& launch) {
                seen_.launches.push_back(launch);
                return true;
            };
            deps.monotonic_seconds = [this] { return seen_.now; };
            deps.feature_snapshot = "chat,island";
            broker_ = std::make_unique<SettingsProcessBroker>(std::move(deps));
        }
        return *broker_;
    }
    QString lock_path() const { return folder_.filePath(QStringLiteral("settings.lock")); }

    QTemporaryDir folder_;
    Recorder seen_;
    std::unique_ptr<SettingsProcessBroker> broker_;
};

TEST(SettingsProcessArguments, FollowTheIdentityAndThePage) {
    const struct {
        std::string identity;
        std::optional<std::string> page;
        QStringList arguments;
    } cases[] = {
        {"", std::nullopt, {"--settings"}},
        {"slot-3", std::nullopt, {"--settings", "--instance", "slot-3"}},
        {"slot-0", "外观", {"--settings", "--settings-page", "外观", "--instance", "slot-0"}},
        {"", "", {"--settings"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings_process_arguments(c.identity, c.page), c.arguments) << c.identity;
    }
}

TEST_F(SettingsBrokerTest, ALaunchCarriesItsEnvironmentAndASecondClickWhilePendingStartsNothing) {
    ASSERT_TRUE(broker().open_process("slot-2", std::nullopt));
    ASSERT_EQ(seen_.launches.size(), 1u);
    const SettingsLaunch& launch = seen_.launches.front();
    EXPECT_EQ(launch.working_directory, QStringLiteral("/opt/kyv"));
    EXPECT_EQ(launch.environment.value(QStringLiteral("KYV_PET_INSTANCE"), "unset"), QString());
    EXPECT_EQ(launch.environment.value(QStringLiteral("KYV_PET_PARENT_TOPOLOGY")),
              QStringLiteral("overlay"));
    EXPECT_EQ(launch.environment.value(QStringLiteral("KYV_PET_FEATURE_SNAPSHOT")),
              QStringLiteral("chat,island"));
    EXPECT_TRUE(broker().process_active());
    EXPECT_TRUE(broker().watching());

    seen_.now += 2.0;
    EXPECT_TRUE(broker().open_process("slot-2", std::nullopt));
    EXPECT_EQ(seen_.launches.size(), 1u);
    EXPECT_TRUE(seen_.notices.empty()) << "no notice before the child has its lock";

    // The child never took its lock (it crashed): after the pending window
    // the poll lets it go, and the next click starts a new one.
    seen_.now += 10.0;
    broker().poll();
    EXPECT_FALSE(broker().process_active());
    EXPECT_FALSE(broker().watching());
    EXPECT_TRUE(broker().open_process("slot-2", std::nullopt));
    EXPECT_EQ(seen_.launches.size(), 2u);
}

TEST_F(SettingsBrokerTest, ARequestWhileTheLockIsHeldShowsWhoseWindowIsOpen) {
    QLockFile held(lock_path());
    ASSERT_TRUE(held.tryLock(0));
    // Not started by this process: the owner is unknown.
    EXPECT_TRUE(broker().open_process("slot-0", std::nullopt));
    EXPECT_TRUE(seen_.launches.empty());
    held.unlock();

    ASSERT_TRUE(broker().open_process("slot-0", std::nullopt));
    ASSERT_TRUE(held.tryLock(0));  // the child takes its lock
    seen_.now += 6.0;
    EXPECT_TRUE(broker().open_process("slot-0", std::nullopt));
    EXPECT_TRUE(broker().open_process("slot-4", std::nullopt));
    EXPECT_EQ(seen_.launches.size(), 1u);
    EXPECT_EQ(seen_.notices,
              (std::vector<std::string>{
                  "桌宠设置已经打开：请先关闭已打开的设置窗口再试。",
                  "桌宠设置已经打开（独立设置窗口不会重复打开）：请切换到已打开的窗口。",
                  "已有一只桌宠的设置窗口开着：请先关闭它，再打开这只的设置。"}));

    held.unlock();
    broker().poll();
    EXPECT_FALSE(broker().process_active()) << "the settings process ended";
}

TEST_F(SettingsBrokerTest, AStaleLockOfADeadSettingsProcessDoesNotBlock) {
    // A child takes the lock and dies without releasing it.
    const pid_t child = ::fork();
    if (child == 0) {
        QLockFile lock(lock_path());
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFileInfo::exists(lock_path()));
    EXPECT_FALSE(broker().settings_process_running());
    EXPECT_TRUE(broker().open_process("slot-0", std::nullopt));
    EXPECT_EQ(seen_.launches.size(), 1u);
    EXPECT_TRUE(seen_.notices.empty());
}

// With the settings process switched off, the window opens in this process:
// once, on the page asked for, and its close runs the finish chain; the
// next request builds a new one.
TEST(SettingsInProcess, WithIsolationOffTheWindowOpensHereOnceAndItsCloseFinishes) {
    pet::testing::TempDataDir data;
    auto config = std::make_shared<Config>(data.config_home(), std::string());
    std::vector<std::optional<std::string>> built;
    int finished = 0;
    SettingsBrokerDeps deps;
    deps.data_dir = config->dir();
    deps.program = QStringLiteral("/opt/kyv/kyv-pet");
    deps.isolation_enabled = [] { return false; };
    deps.start_detached = [](const SettingsLaunch&) {
        ADD_FAILURE() << "no settings process while the switch is off";
        return true;
    };
    deps.make_window = [&](const std::optional<std::string>& page) {
        built.push_back(page);
        return in_process_settings_window(config, page);
    };
    deps.on_window_finished = [&] { ++finished; };
    SettingsProcessBroker broker(std::move(deps));

    const auto open_windows = [] {
        int open = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            open +=
                qobject_cast<pet::settings::ModernSettingsDialog*>(widget) && widget->isVisible();
        }
        return open;
    };
    EXPECT_FALSE(broker.open_process("slot-0", std::nullopt));
    ASSERT_TRUE(broker.open_in_process(std::string("桌宠")));
    EXPECT_EQ(open_windows(), 1);
    EXPECT_TRUE(broker.open_in_process(std::nullopt)) << "the open window is brought forward";
    EXPECT_EQ(built.size(), 1u);
    EXPECT_EQ(open_windows(), 1);
    EXPECT_EQ(finished, 0);

    EXPECT_TRUE(broker.close_in_process());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(open_windows(), 0);
    EXPECT_TRUE(broker.close_in_process()) << "nothing open: nothing to ask";

    ASSERT_TRUE(broker.open_in_process(std::nullopt));
    EXPECT_EQ(built.size(), 2u);
    EXPECT_TRUE(broker.close_in_process());
    EXPECT_EQ(finished, 2);
}

}  // namespace
}  // namespace pet::app
