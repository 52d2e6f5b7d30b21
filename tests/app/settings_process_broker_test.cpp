// The settings broker over a recording launcher, a fake clock and a real
// lock file: one process per request burst, the already-open notices, and
// a stale lock that never blocks; the in-process window's save reaches
// the hotkeys once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

#include "pet/app/config_file_watcher.h"
#include "pet/app/settings_process.h"
#include "pet/app/settings_process_broker.h"
#include "pet/base/hotkey_text.h"
#include "pet/config/config.h"
#include "pet/desktop/global_hotkeys.h"
#include "pet/settings/modern_settings_dialog.h"
#include "tests/support/fake_native_window_api.h"
#include "tests/support/process_events_until.h"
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

// A desktop that counts the grabs asked of it and refuses one combination,
// as when another program holds it: a refused binding is asked again at
// every application of the configuration.
class CountingDesktop : public pet::testing::FakeNativeWindowApi {
  public:
    std::map<int, int> asked;
    std::pair<std::uint32_t, std::uint32_t> taken{hotkeys::MOD_CONTROL | hotkeys::MOD_ALT, 'Q'};

    bool register_hotkey(int id, std::uint32_t modifiers, std::uint32_t key) override {
        ++asked[id];
        return std::pair{modifiers & ~hotkeys::MOD_NOREPEAT, key} != taken;
    }
    bool unregister_hotkey(int) override { return true; }
};

// The in-process window's save, then its close: the configuration reaches
// the hotkeys once, through the watcher when the folder is watched and
// through the close otherwise.
TEST(SettingsInProcess, OneSaveOfTheWindowAsksForEachHotkeyOnce) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched folder" : "no watcher");
        pet::testing::TempDataDir data;
        auto config = std::make_shared<Config>(data.config_home(), std::string());
        ASSERT_TRUE(config->save());
        CountingDesktop desktop;
        desktop::HotkeyWiring wiring;
        wiring.binding = [config](std::string_view key) {
            const json::Json value = config->get(std::string(key), "");
            return value.is_string() ? value.get<std::string>() : std::string();
        };
        wiring.vision_active = [] { return true; };
        desktop::GlobalHotkeys hotkeys(&desktop, wiring);
        hotkeys.install();
        ASSERT_TRUE(desktop.asked.empty());

        ConfigFileWatcher watcher(std::make_shared<ConfigFolderWatch>(config->dir()), [&] {
            config->reload();
            hotkeys.install();
        });
        if (watched) {
            watcher.install();
            ASSERT_TRUE(watcher.installed());
        }
        SettingsBrokerDeps deps;
        deps.data_dir = config->dir();
        deps.apply_external_change = [&] { hotkeys.install(); };
        deps.config_watched = [&] { return watcher.installed(); };
        SettingsProcessBroker broker(std::move(deps));

        // One bound to a free combination, one to a taken one.
        config->set("hotkey_open_chat", "Ctrl+Alt+P");
        config->set("hotkey_look_screen", "Ctrl+Alt+Q");
        ASSERT_TRUE(config->save());
        broker.changed_externally();
        if (watched) {
            ASSERT_TRUE(
                pet::testing::process_events_until([&] { return watcher.reloads() == 1; }, 10000));
        }
        // Anything still on its way would come within a second debounce.
        pet::testing::process_events_until([] { return false; }, 2 * CONFIG_RELOAD_DEBOUNCE_MS);
        EXPECT_EQ(desktop.asked, (std::map<int, int>{{desktop::HOTKEY_ID_BASE, 1},
                                                     {desktop::HOTKEY_ID_BASE + 1, 1}}));
        EXPECT_EQ(hotkeys.service()->active_bindings(),
                  (desktop::GlobalHotkeyService::Bindings{{"open_chat", "Ctrl+Alt+P"}}));
    }
}

}  // namespace
}  // namespace pet::app
