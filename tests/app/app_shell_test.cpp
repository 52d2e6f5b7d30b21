// The application shell in this process (offscreen, private data folder):
// its construction and start order, the damaged slot-0 profile, the
// character fallback, the active-set write, and the pet instance's deferred
// chat opens and settings route.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoreApplication>

#include "pet/app/app_shell.h"
#include "pet/app/instance_gate.h"
#include "pet/base/data_dir.h"
#include "pet/config/config.h"
#include "pet/config/slot_routed_config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/coordination/render_topology.h"
#include "pet/media/clip_library.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/support/captured_log.h"
#include "tests/support/scoped_env.h"
#include "tests/support/slot_test_files.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::CapturedLog;
using pet::testing::read_file;
using pet::testing::ScopedEnv;

class RecordingServices : public AppServices {
  public:
    std::vector<std::string> calls;
    std::function<bool()> settings_process = [] { return false; };

    bool notify_fails = false;
    bool autostart_entry = false;

    void on_about_to_quit() override { calls.push_back("about-to-quit"); }
    void system_notify(const std::string& title, const std::string& text) override {
        if (notify_fails) {
            throw std::runtime_error("no notification daemon");
        }
        calls.push_back("notify:" + title + ":" + text);
    }
    bool autostart_entry_exists() const override { return autostart_entry; }
    bool open_chat_window(ChatStyle style, PetHost*) override {
        calls.push_back(style == ChatStyle::Classic ? "chat:classic" : "chat:modern");
        return true;
    }
    bool open_settings_process(const std::string& identity,
                               const std::optional<std::string>&) override {
        calls.push_back("settings-process:" + identity);
        return settings_process();
    }
    bool open_in_process_settings(const std::optional<std::string>&) override {
        calls.push_back("settings-in-process");
        return true;
    }
};

// Pet surfaces that take every bubble, and record it.
struct BubbleLog {
    std::vector<std::string> bubbles;
    bool shows = true;
};

class BubbleOverlay final : public NullOverlayShell {
  public:
    explicit BubbleOverlay(BubbleLog& log) : log_(log) {}
    bool show_bubble(const std::string& text, int) override {
        log_.bubbles.push_back(text);
        return log_.shows;
    }

  private:
    BubbleLog& log_;
};

class BubbleWindow final : public NullPetWindow {
  public:
    explicit BubbleWindow(BubbleLog& log) : log_(log) {}
    bool show_bubble(const std::string& text, int) override {
        log_.bubbles.push_back(text);
        return log_.shows;
    }

  private:
    BubbleLog& log_;
};

struct Scheduled {
    int delay_ms;
    std::function<void()> run;
};

class AppShellTest : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        features::reset_snapshot_for_tests();
        topology::reset_capture_snapshot_for_tests();
        fs::create_directories(dir());
        gate_ = acquire_overlay_instance_gate(dir());
        deps_.services = services_;
        deps_.schedule = [this](int delay_ms, std::function<void()> run) {
            scheduled_.push_back({delay_ms, std::move(run)});
        };
        deps_.trace = [this](std::string_view step) { steps_.emplace_back(step); };
        deps_.popup_active = [this] { return popup_; };
    }
    void TearDown() override { topology::reset_capture_snapshot_for_tests(); }

    fs::path dir() const { return data_dir(); }

    std::unique_ptr<AppShell> make_shell(const char* topology, bool enable_chat = true) {
        topology_.reset();
        topology_ = std::make_unique<ScopedEnv>(topology::ENV_TOPOLOGY, topology);
        config_ = std::make_shared<Config>(std::nullopt, std::string());
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        return std::make_unique<AppShell>(*app, config_, enable_chat, 0, *gate_, deps_);
    }

    std::vector<int> delays() const {
        std::vector<int> out;
        for (const Scheduled& s : scheduled_) {
            out.push_back(s.delay_ms);
        }
        return out;
    }

    std::unique_ptr<ScopedEnv> parent_topology_ =
        std::make_unique<ScopedEnv>(topology::ENV_PARENT_TOPOLOGY, std::nullopt);
    std::unique_ptr<ScopedEnv> topology_;
    std::unique_ptr<OverlayInstanceGate> gate_;
    std::shared_ptr<Config> config_;
    std::shared_ptr<RecordingServices> services_ = std::make_shared<RecordingServices>();
    AppShellDeps deps_;
    std::vector<std::string> steps_;
    std::vector<Scheduled> scheduled_;
    bool popup_ = false;
};

const std::vector<std::string> CONSTRUCTION = {
    "reminder-services", "decode-hub",    "slot0-migration",
    "active-set",        "main-instance", "shared-subsystems",
};
const std::vector<std::string> AFTER_PETS = {
    "shared-start",   "dock-menu",     "island",          "balance-timer", "reminder-sync",
    "config-watcher", "delayed-steps", "session-watcher", "hotkeys",       "slot0-announce",
};

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST_F(AppShellTest, ConstructionAndStartFollowTheFixedOrder) {
    struct Case {
        const char* topology;
        std::vector<std::string> pets;
    };
    const Case cases[] = {
        {"overlay", {"overlay-shell", "file-interpret"}},
        {"legacy", {"main-window", "profile-signature"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topology);
        steps_.clear();
        scheduled_.clear();
        auto shell = make_shell(c.topology);
        EXPECT_EQ(steps_, CONSTRUCTION);
        shell->start();
        EXPECT_EQ(
            steps_,
            joined({CONSTRUCTION, {"quit-hook", "character", "topology"}, c.pets, AFTER_PETS}));
        // Only the legacy window builds a library here, whose music warm-up
        // comes before the three delayed start steps.
        std::vector<int> expected = {AUTOSTART_CHECK_DELAY_MS, AGENT_HOST_DELAY_MS,
                                     SELF_TALK_PRECACHE_DELAY_MS};
        if (!shell->overlay_topology()) {
            expected.insert(expected.begin(), MUSIC_PLAYER_WARM_DELAY_MS);
        }
        EXPECT_EQ(delays(), expected);
        EXPECT_EQ(shell->overlay_topology(), std::string(c.topology) == "overlay");
        EXPECT_EQ(shell->instances().size(), 1u);
        EXPECT_EQ(shell->slot_id(), 0);
        EXPECT_EQ(shell->instance().config()->instance_id(), "slot-0");
        EXPECT_EQ(shell->overlay_topology(), shell->instance().win() == nullptr);
    }
}

TEST_F(AppShellTest, QuitStepsRunBeforeHandlersConnectedLater) {
    auto shell = make_shell("overlay");
    shell->start();
    QObject receiver;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &receiver,
                     [this] { services_->calls.push_back("later handler"); });
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(services_->calls, (std::vector<std::string>{"about-to-quit", "later handler"}));
    // The hook goes with the shell: a process has one.
    shell.reset();
    services_->calls.clear();
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(services_->calls, (std::vector<std::string>{"later handler"}));
}

TEST_F(AppShellTest, DamagedSlot0ProfileIsLeftAsItIsAndTheRunGoesOn) {
    const std::string damaged = "{\"version\": 2, \"settings\": {broken";
    struct Case {
        const char* topology;
        const char* advice;
    };
    const Case cases[] = {
        {"overlay", "修好后点托盘 / 恢复窗的「生成 / 恢复 slot0」即可恢复（重启同样有效）。"},
        {"legacy", "修好该文件后重启即可恢复。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topology);
        steps_.clear();
        const fs::path profile = slot_profile_path(dir(), 0);
        pet::testing::put_text(profile, damaged);
        pet::testing::put_json(active_set_path(dir()), {{"version", 2}, {"slots", {0, 2}}});
        const std::string active_before = read_file(active_set_path(dir()));
        CapturedLog log;
        auto shell = make_shell(c.topology);
        shell->start();

        EXPECT_TRUE(shell->slot0_profile_unusable());
        const std::string diagnosis =
            "slot0 档案不可信（target-corrupt），已跳过这只桌宠；原文件保留未改：" +
            profile.string() + "。" + c.advice;
        EXPECT_EQ(shell->slot0_profile_diagnosis(), diagnosis);
        EXPECT_EQ(log.matching("启动：" + diagnosis + "（", log::Level::Error).size(), 1u);
        // Slot 0 leaves this run only; the stored set is not rewritten.
        EXPECT_EQ(shell->active_pet_slots(), std::vector<int>{2});
        EXPECT_EQ(read_file(active_set_path(dir())), active_before);
        EXPECT_EQ(read_file(profile), damaged);
        // With no pet and no tray to show it, the log carries it.
        EXPECT_EQ(log.matching("slot0 档案降级提示无法上屏（无可见桌宠/托盘）：" + diagnosis,
                               log::Level::Warning)
                      .size(),
                  1u);
        EXPECT_EQ(shell->instance().win(), nullptr);
        if (!shell->overlay_topology()) {
            // No window: the empty-pet tray, and one placeholder host.
            EXPECT_NE(std::find(steps_.begin(), steps_.end(), "empty-pet-tray"), steps_.end());
            EXPECT_EQ(std::find(steps_.begin(), steps_.end(), "main-window"), steps_.end());
            PetHost& host = shell->win();
            EXPECT_EQ(&host, &shell->win());
            EXPECT_FALSE(host.show_bubble("x", 100));
            EXPECT_FALSE(host.is_visible());
        }
    }
}

TEST_F(AppShellTest, AFailingSlot0MigrationOtherThanTheProfileFailsTheConstruction) {
    // A main configuration that cannot be read while the profile is still
    // to be created: the migration cannot run and must not guess.
    pet::testing::put_text(dir() / "config.json", "{not json");
    EXPECT_THROW(make_shell("overlay"), std::runtime_error);
    EXPECT_FALSE(fs::exists(slot_profile_path(dir(), 0)));
}

TEST_F(AppShellTest, MissingCharacterRetriesOnceWithTheDefault) {
    struct Case {
        const char* configured;
        bool default_missing;
        std::vector<std::string> requested;
        bool fails;
    };
    const Case cases[] = {
        {"ghost", false, {"ghost", "vurodadu"}, false},
        {"vurodadu", false, {"vurodadu"}, false},
        {"ghost", true, {"ghost", "vurodadu"}, true},
        {"vurodadu", true, {"vurodadu"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.configured) + (c.default_missing ? " default missing" : ""));
        ASSERT_TRUE(write_profile_settings(dir(), 0, {{"character", c.configured}}).ok());
        std::vector<std::string> requested;
        deps_.make_library = [&](const LibraryRequest& request) {
            requested.push_back(request.character_id);
            if (c.default_missing) {
                throw media::MissingAssetsError("缺少素材文件: " + request.character_id);
            }
            return make_movie_library(request);
        };
        CapturedLog log;
        auto shell = make_shell("legacy");
        if (c.fails) {
            EXPECT_THROW(shell->start(), media::MissingAssetsError);
        } else {
            shell->start();
            ASSERT_NE(shell->instance().win(), nullptr);
            EXPECT_TRUE(shell->instance().win()->is_visible());
            EXPECT_EQ(shell->instance().library()->character_id(), "vurodadu");
            EXPECT_EQ(log.count_containing("素材加载完成：vurodadu "), 1);
        }
        EXPECT_EQ(requested, c.requested);
        const bool fell_back = c.requested.size() == 2;
        EXPECT_EQ(log.count_containing("角色 ghost 素材缺失，回退默认角色 vurodadu"),
                  fell_back ? 1 : 0);
    }
}

TEST_F(AppShellTest, ActiveSetWriteReplacesAnUntrustedFileAfterABackup) {
    pet::testing::put_text(active_set_path(dir()), "[broken");
    auto shell = make_shell("overlay");
    EXPECT_TRUE(shell->active_pet_slots().empty());  // an untrusted set brings no pet back
    CapturedLog log;
    ASSERT_TRUE(shell->save_active_set("关闭 slot0"));
    const ActiveSet saved = load_active_set(dir());
    EXPECT_EQ(saved.status, ActiveSetStatus::Ok);
    EXPECT_TRUE(saved.slot_list.empty());
    const auto warnings =
        log.matching("关闭 slot0：原活跃集合文件不可信，已备份到 ", log::Level::Warning);
    ASSERT_EQ(warnings.size(), 1u);
}

TEST_F(AppShellTest, ChatOpensWaitForTheOpenPopupAndAreScheduledOnce) {
    auto shell = make_shell("overlay");
    shell->start();
    PetInstance& pet = shell->instance();
    struct Case {
        const char* style;
        const char* key;
        const char* call;
    };
    const Case cases[] = {
        {"classic", "legacy-chat", "chat:classic"},
        {"modern", "modern-chat", "chat:modern"},
        {"other", "modern-chat", "chat:modern"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        config_->set("chat_ui_style", c.style);
        services_->calls.clear();
        popup_ = true;
        pet.open_chat();
        pet.open_chat();
        EXPECT_TRUE(pet.pending_open(c.key));
        QCoreApplication::processEvents();
        EXPECT_TRUE(services_->calls.empty());
        popup_ = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pet.pending_open(c.key) && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        EXPECT_FALSE(pet.pending_open(c.key));
        EXPECT_EQ(services_->calls, std::vector<std::string>{c.call});
    }
    // Without a popup the open happens at once.
    services_->calls.clear();
    pet.open_chat();
    EXPECT_EQ(services_->calls.size(), 1u);
}

TEST_F(AppShellTest, SettingsOpenInProcessOnlyWhenTheSettingsProcessDoesNotTakeThem) {
    auto shell = make_shell("overlay");
    struct Case {
        std::function<bool()> route;
        std::vector<std::string> calls;
        int fallback_logs;
    };
    const Case cases[] = {
        {[] { return true; }, {"settings-process:slot-0"}, 0},
        {[] { return false; }, {"settings-process:slot-0", "settings-in-process"}, 0},
        {[]() -> bool { throw std::runtime_error("broken pipe"); },
         {"settings-process:slot-0", "settings-in-process"},
         1},
    };
    for (const Case& c : cases) {
        services_->calls.clear();
        services_->settings_process = c.route;
        CapturedLog log;
        shell->instance().open_modern_settings(std::string("外观"));
        EXPECT_EQ(services_->calls, c.calls);
        EXPECT_EQ(log.count_containing("独立设置进程链路异常，回退进程内设置页"), c.fallback_logs);
    }
}

TEST_F(AppShellTest, WindowWiringFollowsTheChatSwitchAndSettingsQuietTheBubbles) {
    for (const bool chat : {true, false}) {
        SCOPED_TRACE(chat ? "chat" : "no chat");
        auto shell = make_shell("legacy", chat);
        shell->start();
        PetInstance& pet = shell->instance();
        auto* window = dynamic_cast<NullPetWindow*>(pet.win());
        ASSERT_NE(window, nullptr);
        const PetWindowCallbacks& c = window->callbacks();
        EXPECT_EQ(c.chat_build_capable, chat);
        for (const bool present :
             {bool(c.on_open_chat), bool(c.on_open_quick_chat), bool(c.on_open_chat_settings),
              bool(c.on_show_balance), bool(c.on_look_synced)}) {
            EXPECT_EQ(present, chat);
        }
        // The stand-in window cannot look at the screen.
        EXPECT_FALSE(c.on_look_screen);
        EXPECT_TRUE(c.on_clear_spawned_pets && c.on_spawn_pet && c.on_open_modern_settings &&
                    c.on_hidden && c.on_exit_window && c.on_switch_character);

        EXPECT_FALSE(window->bubble_suppressed());
        c.on_open_modern_settings(std::nullopt);
        EXPECT_TRUE(window->bubble_suppressed());
        pet.on_modern_settings_finished();
        EXPECT_FALSE(window->bubble_suppressed());
    }
}

TEST_F(AppShellTest, RefusedSlot0RestoreReachesTheUserOneWayOrAnother) {
    BubbleLog bubbles;
    deps_.make_overlay_shell = [&](AppShell&) { return std::make_unique<BubbleOverlay>(bubbles); };
    pet::testing::put_text(slot_profile_path(dir(), 0), "{broken");
    auto shell = make_shell("overlay");
    shell->start();
    const std::string text = "恢复 slot0 失败：" + shell->slot0_profile_diagnosis();
    struct Case {
        const char* name;
        bool bubble_shows;
        bool notifications;
        bool notify_fails;
        bool visible;
        std::vector<std::string> calls;
        const char* log;
    };
    const Case cases[] = {
        {"bubble", true, true, false, true, {}, nullptr},
        {"notification", false, true, false, true, {"notify:无法恢复桌宠:" + text}, nullptr},
        {"notifications off", false, false, false, false, {}, "系统通知已关闭，无法可见提示"},
        {"notification fails", false, true, true, false, {}, "提示 slot0 档案不可用时发通知失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bubbles.bubbles.clear();
        bubbles.shows = c.bubble_shows;
        services_->calls.clear();
        services_->notify_fails = c.notify_fails;
        config_->set("system_notifications_enabled", c.notifications);
        CapturedLog log;
        EXPECT_EQ(shell->notify_slot0_profile_unusable("恢复 slot0"), c.visible);
        EXPECT_EQ(bubbles.bubbles, std::vector<std::string>{text});
        EXPECT_EQ(services_->calls, c.calls);
        if (c.log) {
            EXPECT_EQ(log.count_containing(c.log), 1);
        }
    }
}

TEST_F(AppShellTest, DisabledAutostartIsReportedOnceTheDelayedCheckRuns) {
    BubbleLog bubbles;
    deps_.make_pet_window = [&](PetInstance&, media::ClipLibrary&) {
        return std::make_unique<BubbleWindow>(bubbles);
    };
    const std::string notice = "检测到开机自启已被系统或安全软件关闭，可在设置中重新启用。";
    struct Case {
        bool wanted;
        bool entry;
        size_t bubbles;
    };
    for (const Case& c : {Case{true, false, 1}, Case{true, true, 0}, Case{false, false, 0}}) {
        SCOPED_TRACE(std::to_string(c.wanted) + std::to_string(c.entry));
        bubbles.bubbles.clear();
        scheduled_.clear();
        services_->autostart_entry = c.entry;
        auto shell = make_shell("legacy");
        config_->set("autostart_wanted", c.wanted);
        shell->start();
        EXPECT_TRUE(bubbles.bubbles.empty());  // nothing before the delay
        for (const Scheduled& s : scheduled_) {
            if (s.delay_ms == AUTOSTART_CHECK_DELAY_MS) {
                s.run();
            }
        }
        EXPECT_EQ(bubbles.bubbles.size(), c.bubbles);
        if (c.bubbles) {
            EXPECT_EQ(bubbles.bubbles.front(), notice);
        }
    }
}

}  // namespace
}  // namespace pet::app
