// The application shell in this process (offscreen, private data folder):
// its construction and start order, the damaged slot-0 profile, the
// character fallback, the active-set write, and the pet instance's deferred
// chat opens and settings route.
#include <algorithm>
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
#include <QGuiApplication>

#include "pet/app/app_shell.h"
#include "pet/app/instance_gate.h"
#include "pet/base/data_dir.h"
#include "pet/config/config.h"
#include "pet/config/slot_routed_config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/coordination/render_topology.h"
#include "pet/media/clip_library.h"
#include "pet/media/session_gate.h"
#include "pet/overlay/session_watcher.h"
#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/slot_generations.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/support/captured_log.h"
#include "tests/support/own_character.h"
#include "tests/support/scoped_env.h"
#include "tests/support/slot_test_files.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::CapturedLog;
using pet::testing::read_file;
using pet::testing::ScopedEnv;

// Records what the shell asks of every port, in one list across ports.
struct RecordingServices {
    std::vector<std::string> calls;
    std::function<bool()> settings_process = [] { return false; };

    bool notify_fails = false;
    bool autostart_entry = false;
    // The user keeps editing when the in-process settings window is asked
    // to close.
    bool settings_stay_open = false;

    // Every quit hook records itself, and throws when `quit_steps_throw`.
    bool quit_steps_throw = false;
    void quit_hook(const std::string& name) {
        calls.push_back(name);
        if (quit_steps_throw) {
            throw std::runtime_error(name + " broke");
        }
    }

    std::shared_ptr<AppServices> ports();
};

class RecordingChat : public ChatPort {
  public:
    explicit RecordingChat(RecordingServices& r) : r_(r) {}
    void flush_memory_hits(double) override { r_.quit_hook("flush-memory"); }
    void remove_reply_listener() override { r_.quit_hook("chat-listener"); }
    bool stop_memory_extraction(double) override {
        r_.quit_hook("memory-extraction");
        return true;
    }
    bool close_session_writers(double) override {
        r_.quit_hook("session-writers");
        return true;
    }
    bool open_window(ChatStyle style, PetHost*) override {
        r_.calls.push_back(style == ChatStyle::Classic ? "chat:classic" : "chat:modern");
        return true;
    }

  private:
    RecordingServices& r_;
};

class RecordingIsland : public IslandPort {
  public:
    explicit RecordingIsland(RecordingServices& r) : r_(r) {}
    void stop_collision() override { r_.quit_hook("island-collision"); }
    void close_chat_bubble() override { r_.quit_hook("island-chat-bubble"); }

  private:
    RecordingServices& r_;
};

class RecordingReminders : public ReminderPort {
  public:
    explicit RecordingReminders(RecordingServices& r) : r_(r) {}
    void stop(ReminderService) override {
        r_.calls.push_back("reminder");
        if (r_.quit_steps_throw) {
            throw 7;  // not even a std::exception
        }
    }

  private:
    RecordingServices& r_;
};

class RecordingAgentHost : public AgentHostPort {
  public:
    explicit RecordingAgentHost(RecordingServices& r) : r_(r) {}
    void stop_own() override { r_.quit_hook("agent-host"); }

  private:
    RecordingServices& r_;
};

class RecordingHotkeys : public HotkeyPort {
  public:
    explicit RecordingHotkeys(RecordingServices& r) : r_(r) {}
    void unregister() override { r_.quit_hook("hotkeys"); }

  private:
    RecordingServices& r_;
};

class RecordingSharedSubsystems : public SharedSubsystemsPort {
  public:
    explicit RecordingSharedSubsystems(RecordingServices& r) : r_(r) {}
    void stop() override { r_.quit_hook("shared-subsystems"); }

  private:
    RecordingServices& r_;
};

class RecordingFpsCapture : public FpsCapturePort {
  public:
    explicit RecordingFpsCapture(RecordingServices& r) : r_(r) {}
    void teardown(bool terminate_session) override {
        r_.quit_hook(terminate_session ? "fps-capture:terminate" : "fps-capture:quiet");
    }

  private:
    RecordingServices& r_;
};

class RecordingConfigWatcher : public ConfigWatcherPort {
  public:
    explicit RecordingConfigWatcher(RecordingServices& r) : r_(r) {}
    void teardown() override { r_.quit_hook("config-watcher"); }

  private:
    RecordingServices& r_;
};

class RecordingTray : public TrayPort {
  public:
    explicit RecordingTray(RecordingServices& r) : r_(r) {}
    void system_notify(const std::string& title, const std::string& text) override {
        if (r_.notify_fails) {
            throw std::runtime_error("no notification daemon");
        }
        r_.calls.push_back("notify:" + title + ":" + text);
    }
    void build_empty_pet_tray() override { r_.calls.push_back("empty-pet-tray"); }
    bool build_for_window(PetWindowPort&) override {
        r_.calls.push_back("tray");
        return true;
    }

  private:
    RecordingServices& r_;
};

class RecordingAutostart : public AutostartPort {
  public:
    explicit RecordingAutostart(RecordingServices& r) : r_(r) {}
    bool entry_exists() const override { return r_.autostart_entry; }

  private:
    RecordingServices& r_;
};

class RecordingSettings : public SettingsPort {
  public:
    explicit RecordingSettings(RecordingServices& r) : r_(r) {}
    bool open_process(const std::string& identity, const std::optional<std::string>&) override {
        r_.calls.push_back("settings-process:" + identity);
        return r_.settings_process();
    }
    bool open_in_process(const std::optional<std::string>&) override {
        r_.calls.push_back("settings-in-process");
        return true;
    }
    bool close_in_process() override {
        r_.calls.push_back("settings-close");
        return !r_.settings_stay_open;
    }

  private:
    RecordingServices& r_;
};

std::shared_ptr<AppServices> RecordingServices::ports() {
    auto services = std::make_shared<AppServices>();
    services->chat = std::make_shared<RecordingChat>(*this);
    services->island = std::make_shared<RecordingIsland>(*this);
    services->reminders = std::make_shared<RecordingReminders>(*this);
    services->agent_host = std::make_shared<RecordingAgentHost>(*this);
    services->hotkeys = std::make_shared<RecordingHotkeys>(*this);
    services->shared_subsystems = std::make_shared<RecordingSharedSubsystems>(*this);
    services->fps_capture = std::make_shared<RecordingFpsCapture>(*this);
    services->config_watcher = std::make_shared<RecordingConfigWatcher>(*this);
    services->tray = std::make_shared<RecordingTray>(*this);
    services->autostart = std::make_shared<RecordingAutostart>(*this);
    services->settings = std::make_shared<RecordingSettings>(*this);
    return services;
}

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

// A legacy window whose end-of-process calls are recorded, and may throw.
class QuitWindow final : public NullPetWindow {
  public:
    QuitWindow(std::vector<std::string>& calls, bool throws) : calls_(calls), throws_(throws) {}
    void save_position() override { record("save-position"); }
    void shutdown_agent_link() override { record("agent-link"); }
    void save_chat_sessions() override { record("chat-sessions"); }
    void match_shutdown() override { record("match-shutdown"); }

  private:
    void record(const std::string& name) {
        calls_.push_back(name);
        if (throws_) {
            throw std::runtime_error(name + " broke");
        }
    }
    std::vector<std::string>& calls_;
    bool throws_;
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
        // Clips play from the test's own copy of the character.
        pet::testing::own_builtin_character(data_);
        gate_ = acquire_overlay_instance_gate(dir());
        deps_.services = services_->ports();
        deps_.schedule = [this](int delay_ms, std::function<void()> run) {
            scheduled_.push_back({delay_ms, std::move(run)});
        };
        deps_.trace = [this](std::string_view step) { steps_.emplace_back(step); };
        deps_.popup_active = [this] { return popup_; };
    }
    void TearDown() override {
        topology::reset_capture_snapshot_for_tests();
        // The quit and session-end steps close the process-wide decoder gate.
        media::set_session_ending(false);
    }

    void use_quit_windows(bool throws) {
        deps_.make_pet_window = [this, throws](PetInstance&, media::ClipLibrary&) {
            return std::make_unique<QuitWindow>(services_->calls, throws);
        };
    }

    fs::path dir() const { return data_dir(); }

    std::unique_ptr<AppShell> make_shell(const char* topology, bool enable_chat = true,
                                         int slot = 0) {
        topology_.reset();
        topology_ = std::make_unique<ScopedEnv>(topology::ENV_TOPOLOGY, topology);
        config_ = std::make_shared<Config>(std::nullopt, std::string());
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        return std::make_unique<AppShell>(*app, config_, enable_chat, slot, *gate_, deps_);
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
    "shared-start",  "dock-menu",      "island",           "balance-timer",
    "reminder-sync", "config-watcher", "delayed-steps",    "session-watcher",
    "hotkeys",       "slot0-announce", "worker-join-hook",
};

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST_F(AppShellTest, AShellThatEndsBeforeItsDelayedStepsReleasesWhatTheyHold) {
    deps_.schedule = nullptr;  // the shell's own timers
    const long held_before = deps_.services.use_count();
    {
        auto shell = make_shell("legacy");
        shell->start();  // schedules the music warm-up, which holds the services
    }
    EXPECT_EQ(deps_.services.use_count(), held_before);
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

// An overlay that records what the application shell asks of it.
class RecordingOverlay final : public NullOverlayShell {
  public:
    explicit RecordingOverlay(std::vector<std::string>& calls) : calls_(calls) {}
    void start() override { calls_.push_back("start"); }
    bool select_slot(int slot) override {
        calls_.push_back("select:" + std::to_string(slot));
        return true;
    }

  private:
    std::vector<std::string>& calls_;
};

TEST_F(AppShellTest, TheSlotOfTheCommandLineIsSelectedOnceTheOverlayHasStarted) {
    for (const int slot : {0, 3}) {
        std::vector<std::string> calls;
        deps_.make_overlay_shell = [&calls](AppShell&) {
            return std::make_unique<RecordingOverlay>(calls);
        };
        auto shell = make_shell("overlay", /*enable_chat=*/true, slot);
        shell->start();
        std::vector<std::string> expected = {"start"};
        if (slot != 0) {
            expected.push_back("select:3");
        }
        EXPECT_EQ(calls, expected) << slot;
    }
}

const std::vector<std::string> QUIT_HEAD = {"quit:plain", "quit:session-ending",
                                            "quit:chat-memory"};
const std::vector<std::string> QUIT_WINDOW = {"quit:save-position", "quit:pause-warm",
                                              "quit:cancel-provision", "quit:agent-link",
                                              "quit:chat-sessions"};
const std::vector<std::string> QUIT_TAIL = {
    "quit:island-collision",   "quit:chat-listener",
    "quit:island-chat-bubble", "quit:todo",
    "quit:reply-reader",       "quit:voice-chime",
    "quit:festival",           "quit:agent-host",
    "quit:quick-chat-session", "quit:memory-extraction",
    "quit:session-writers",    "quit:hotkeys",
    "quit:shared-subsystems",  "quit:decode-hub",
    "quit:fps-capture",        "quit:config-watcher",
};
const std::vector<std::string> QUIT_SERVICE_CALLS = {
    "flush-memory",      "island-collision",
    "chat-listener",     "island-chat-bubble",
    "reminder",          "reminder",
    "reminder",          "reminder",
    "agent-host",        "memory-extraction",
    "session-writers",   "hotkeys",
    "shared-subsystems", "fps-capture:terminate",
    "config-watcher",
};

void emit_about_to_quit() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
}

// What a session manager's save request emits; the handlers take no
// argument, so no session manager object is needed.
void emit_commit_data_request() {
    const int index =
        QGuiApplication::staticMetaObject.indexOfSignal("commitDataRequest(QSessionManager&)");
    ASSERT_GE(index, 0);
    void* args[] = {nullptr, nullptr};
    QMetaObject::activate(qApp, &QGuiApplication::staticMetaObject,
                          index - QGuiApplication::staticMetaObject.methodOffset(), args);
}

TEST_F(AppShellTest, QuitStepsRunInTheirOrderBeforeHandlersConnectedLater) {
    use_quit_windows(/*throws=*/false);
    struct Case {
        const char* topology;
        std::vector<std::string> window_steps;
        std::vector<std::string> session_end;
        std::vector<std::string> window_calls;
    };
    const Case cases[] = {
        {"overlay", {}, {}, {}},
        {"legacy",
         QUIT_WINDOW,
         {"session-end:freeze-window", "session-end:stop-clips"},
         {"save-position", "agent-link", "chat-sessions"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topology);
        media::set_session_ending(false);
        gate_.reset();
        gate_ = acquire_overlay_instance_gate(dir());
        ASSERT_TRUE(gate_->held());
        auto shell = make_shell(c.topology);
        shell->start();
        steps_.clear();
        services_->calls.clear();
        CapturedLog log;
        QObject receiver;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &receiver,
                         [this] { steps_.emplace_back("later handler"); });

        emit_about_to_quit();

        // The watcher arms on the same quit, after the quit steps: an
        // ordinary quit, so the session end is not recorded.
        std::vector<std::string> session_end = {"session-end:session-ending",
                                                "session-end:release-gate"};
        session_end.insert(session_end.end(), c.session_end.begin(), c.session_end.end());
        session_end.push_back("session-end:fps-capture");
        // The media workers are joined after every handler connected while
        // the shell started (among them the overlay shell's).
        EXPECT_EQ(steps_, joined({QUIT_HEAD,
                                  c.window_steps,
                                  QUIT_TAIL,
                                  session_end,
                                  {"quit:join-workers", "later handler"}}));
        std::vector<std::string> calls = {"flush-memory"};
        calls.insert(calls.end(), c.window_calls.begin(), c.window_calls.end());
        calls.insert(calls.end(), QUIT_SERVICE_CALLS.begin() + 1, QUIT_SERVICE_CALLS.end());
        if (!c.session_end.empty()) {
            calls.push_back("match-shutdown");
        }
        calls.push_back("fps-capture:quiet");
        EXPECT_EQ(services_->calls, calls);
        EXPECT_TRUE(shell->quitting());
        EXPECT_FALSE(shell->session_end_done());
        EXPECT_TRUE(media::session_ending());
        EXPECT_FALSE(gate_->held());
        EXPECT_EQ(log.matching("退出收口开始").size(), 1u);
        EXPECT_EQ(log.matching("退出收口完成").size(), 1u);
        EXPECT_TRUE(log.matching("失败", log::Level::Error).empty());

        // The hooks go with the shell: a process has one.
        shell.reset();
        steps_.clear();
        emit_about_to_quit();
        EXPECT_EQ(steps_, (std::vector<std::string>{"later handler"}));
    }
}

TEST_F(AppShellTest, AFailingQuitStepIsLoggedAndTheLaterStepsStillRun) {
    use_quit_windows(/*throws=*/true);
    services_->quit_steps_throw = true;
    auto shell = make_shell("legacy");
    shell->start();
    steps_.clear();
    services_->calls.clear();
    CapturedLog log;

    emit_about_to_quit();

    EXPECT_EQ(steps_, joined({QUIT_HEAD,
                              QUIT_WINDOW,
                              QUIT_TAIL,
                              {"session-end:session-ending", "session-end:release-gate",
                               "session-end:freeze-window", "session-end:stop-clips",
                               "session-end:fps-capture", "quit:join-workers"}}));
    for (const char* failure :
         {"退出时冲刷对话记忆命中失败: flush-memory broke",
          "退出时保存位置失败: save-position broke", "退出时关闭 Agent 失败: agent-link broke",
          "退出前保存会话失败: chat-sessions broke", "退出时停止灵动岛碰撞体失败",
          "退出时注销全局聊天订阅失败", "退出时关闭灵动岛对话气泡失败", "退出时停止 Agent 宿主失败",
          "退出时停止记忆提炼失败", "退出时关闭会话写盘 worker 失败", "退出时关闭共享子系统失败",
          "退出时收口游戏帧率采集失败: fps-capture:terminate broke",
          "会话结束时冻结窗口失败: match-shutdown broke"}) {
        EXPECT_EQ(log.matching(failure, log::Level::Error).size(), 1u) << failure;
    }
    EXPECT_EQ(log.matching("退出时停止提醒服务失败", log::Level::Error).size(), 4u);
    // Unregistering hotkeys may fail on any desktop: debug only.
    EXPECT_EQ(log.matching("hotkeys broke", log::Level::Error).size(), 0u);
    EXPECT_EQ(log.matching("hotkeys broke", log::Level::Debug).size(), 1u);
    EXPECT_EQ(log.matching("退出收口完成").size(), 1u);
    EXPECT_TRUE(media::session_ending());
    EXPECT_FALSE(gate_->held());
}

TEST_F(AppShellTest, ASaveRequestOnlySavesAndRepeatedSessionEndsRunTheStepsOnce) {
    use_quit_windows(/*throws=*/false);
    auto shell = make_shell("legacy");
    shell->start();
    ASSERT_NE(shell->session_watcher(), nullptr);
    steps_.clear();
    services_->calls.clear();

    // A save request with no quit after it: positions saved, nothing
    // stopped, the gate still held, the pet goes on.
    emit_commit_data_request();
    EXPECT_EQ(steps_, (std::vector<std::string>{"prepare:save-position"}));
    EXPECT_EQ(services_->calls, (std::vector<std::string>{"save-position"}));
    EXPECT_TRUE(gate_->held());
    EXPECT_FALSE(media::session_ending());
    EXPECT_FALSE(shell->quitting());
    EXPECT_FALSE(shell->session_watcher()->armed());

    // The desktop session really ends, told three times.
    steps_.clear();
    services_->calls.clear();
    for (const char* label : {"native_end_session", "about_to_quit", "sigterm"}) {
        shell->session_watcher()->arm(QString::fromLatin1(label));
    }
    EXPECT_EQ(steps_,
              (std::vector<std::string>{"session-end:session-ending", "session-end:release-gate",
                                        "session-end:freeze-window", "session-end:stop-clips",
                                        "session-end:fps-capture"}));
    EXPECT_EQ(services_->calls, (std::vector<std::string>{"match-shutdown", "fps-capture:quiet"}));
    EXPECT_TRUE(shell->session_end_done());
    EXPECT_TRUE(media::session_ending());
    EXPECT_FALSE(gate_->held());

    // The quit that follows starts no process: the agent host is left.
    services_->calls.clear();
    emit_about_to_quit();
    EXPECT_EQ(std::count(services_->calls.begin(), services_->calls.end(), "agent-host"), 0);
    EXPECT_EQ(std::count(services_->calls.begin(), services_->calls.end(), "config-watcher"), 1);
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
        const PetActions& actions = window->actions();
        const PetWindowHooks& hooks = window->hooks();
        EXPECT_EQ(hooks.chat_build_capable, chat);
        for (const bool present : {actions.offers(action_id::CHAT), bool(hooks.open_quick_chat),
                                   bool(hooks.open_chat_settings),
                                   actions.offers(action_id::BALANCE), bool(hooks.look_synced)}) {
            EXPECT_EQ(present, chat);
        }
        // The stand-in window cannot look at the screen.
        EXPECT_FALSE(actions.offers(action_id::LOOK_SCREEN));
        EXPECT_TRUE(actions.offers(action_id::CLEAR_SPAWNED_PETS) &&
                    actions.offers(action_id::SPAWN_PET) &&
                    actions.offers(action_id::MODERN_SETTINGS) && hooks.hidden &&
                    hooks.exit_window && hooks.switch_character);

        EXPECT_FALSE(window->bubble_suppressed());
        EXPECT_TRUE(actions.run(action_id::MODERN_SETTINGS));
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

// The legacy topology shows slot 0 alone: spawning refuses while it is
// there, closing it keeps the process up behind the empty-pet tray, and
// spawning brings it back with a new generation. A user who keeps editing
// in the settings window cancels the close and the quit before anything
// changes.
TEST_F(AppShellTest, LegacySlot0ClosesAndComesBackBehindTheSettingsGate) {
    BubbleLog bubbles;
    deps_.make_pet_window = [&](PetInstance&, media::ClipLibrary&) {
        return std::make_unique<BubbleWindow>(bubbles);
    };
    auto shell = make_shell("legacy");
    shell->start();
    ASSERT_NE(shell->instance().win(), nullptr);

    shell->spawn_pet();
    EXPECT_EQ(bubbles.bubbles, std::vector<std::string>{"直播捕获兼容模式仅主宠物"});
    shell->clear_spawned_pets();
    EXPECT_EQ(shell->active_pet_slots(), std::vector<int>{0});

    // Settings open in the process; the user keeps editing.
    shell->instance().open_modern_settings();
    ASSERT_TRUE(shell->instance().in_process_settings_open());
    services_->settings_stay_open = true;
    services_->calls.clear();
    const std::string active_before = read_file(active_set_path(dir()));
    CapturedLog log;
    shell->instance().win()->hooks().exit_window();
    shell->request_app_quit();
    EXPECT_EQ(services_->calls, (std::vector<std::string>{"settings-close", "settings-close"}));
    EXPECT_NE(shell->instance().win(), nullptr);
    EXPECT_EQ(read_file(active_set_path(dir())), active_before);
    EXPECT_EQ(log.count_containing("退出这只：用户留在设置页里继续改，本次收口取消"), 1);
    EXPECT_EQ(log.count_containing("退出应用：用户留在设置页里继续改，本次退出取消"), 1);

    // The window lets go: the pet closes, the process stays.
    services_->settings_stay_open = false;
    services_->calls.clear();
    const auto generation_before = read_generations_strict(dir()).generation_of(0);
    shell->instance().win()->hooks().exit_window();
    EXPECT_EQ(shell->instance().win(), nullptr);
    EXPECT_TRUE(shell->active_pet_slots().empty());
    EXPECT_EQ(load_active_set(dir()).slot_list, std::vector<int>{});
    EXPECT_EQ(services_->calls, (std::vector<std::string>{"settings-close", "empty-pet-tray"}));

    // "生成 / 恢复 slot0": a new generation, a window, slot 0 remembered.
    bubbles.bubbles.clear();
    shell->spawn_pet();
    ASSERT_NE(shell->instance().win(), nullptr);
    EXPECT_GT(read_generations_strict(dir()).generation_of(0), generation_before);
    EXPECT_EQ(shell->active_pet_slots(), std::vector<int>{0});
    EXPECT_EQ(load_active_set(dir()).slot_list, std::vector<int>{0});
    EXPECT_TRUE(bubbles.bubbles.empty());
}

TEST_F(AppShellTest, ADamagedSlot0IsNotRestoredAndItsFileStaysAsItIs) {
    const std::string damaged = "{\"version\": 2, \"settings\": {broken";
    const fs::path profile = slot_profile_path(dir(), 0);
    pet::testing::put_text(profile, damaged);
    auto shell = make_shell("legacy");
    shell->start();
    ASSERT_TRUE(shell->slot0_profile_unusable());
    services_->calls.clear();
    CapturedLog log;
    shell->spawn_pet();
    EXPECT_EQ(shell->instance().win(), nullptr);
    EXPECT_EQ(read_file(profile), damaged);
    EXPECT_EQ(log.count_containing("slot0 恢复被拒（档案不可用）："), 1);
    // Told on the desktop, naming the file.
    ASSERT_EQ(services_->calls.size(), 1u);
    EXPECT_TRUE(services_->calls[0].starts_with("notify:无法恢复桌宠:恢复 slot0 失败："));
    EXPECT_NE(services_->calls[0].find(profile.string()), std::string::npos);
}

}  // namespace
}  // namespace pet::app
