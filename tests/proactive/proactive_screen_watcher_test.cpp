// The watcher with a fake foreground window, grabber, vision client, host
// and clock over a real configuration, limiter file and memory file: the
// dwell, the gates, the change threshold, dry run, do-not-disturb, a pause
// during a request and the circuit breaker.
#include "pet/proactive/proactive_screen_watcher.h"

#include <QCoreApplication>
#include <QImage>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <gtest/gtest.h>

#include "pet/base/json_state_files.h"
#include "pet/config/config.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"

namespace pet::proactive {
namespace {

namespace fs = std::filesystem;
using json::Json;

class FakeHost : public ProactiveHost {
  public:
    bool visible = true;
    bool busy = false;
    bool through = false;
    bool agent_busy = false;
    bool quiet = false;
    std::vector<std::string> events;

    bool is_visible() const override { return visible; }
    bool interacting() const override { return busy; }
    bool mouse_through() const override { return through; }
    bool busy_agent_owns_process(const std::string&, const std::string&) const override {
        return agent_busy;
    }
    void hold_bubble(double seconds) override {
        events.push_back("hold " + std::to_string(int(seconds)));
    }
    void show_bubble(const QString& text, int duration_ms) override {
        events.push_back("bubble " + text.toStdString() + " " + std::to_string(duration_ms));
    }
    bool quiet_blocked() const override { return quiet; }
    void defer_quiet(const QString& text) override {
        events.push_back("defer " + text.toStdString());
    }
    bool offers_look_sync() const override { return true; }
    void on_look_synced(const QString& user_text, const QString& reply) override {
        events.push_back("sync " + user_text.toStdString() + " | " + reply.toStdString());
    }
};

QImage picture(int shade_step) {
    QImage image(400, 300, QImage::Format_RGB32);
    for (int x = 0; x < 400; ++x) {
        for (int y = 0; y < 300; ++y) {
            const int v = ((x / 44 + y / 37) * shade_step) % 256;
            image.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return image;
}

class FakeDesktop : public ProactiveDesktop {
  public:
    bool supported() const override { return true; }
    std::optional<ForegroundWindow> foreground_window() const override {
        std::lock_guard lock(mutex);
        return window;
    }
    double idle_seconds() const override {
        std::lock_guard lock(mutex);
        return idle;
    }
    std::optional<QImage> capture(const QRect& rect) const override {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex);
            ++captures;
            rects.push_back(rect);
            hook = during_capture;
        }
        if (hook) {
            hook();
        }
        std::lock_guard lock(mutex);
        return image;
    }

    mutable std::mutex mutex;
    std::optional<ForegroundWindow> window;
    double idle = 100.0;
    QImage image = picture(40);
    std::function<void()> during_capture;
    mutable int captures = 0;
    mutable std::vector<QRect> rects;
};

class FakeVision : public ProactiveVisionClient {
  public:
    using Answer = std::function<std::string()>;
    std::string ask(const QByteArray& jpeg, const chat::ProviderConfig& provider,
                    const vision::VisionAsk& ask) override {
        Answer answer;
        {
            std::lock_guard lock(mutex);
            asks.push_back(ask);
            providers.push_back(provider);
            images.push_back(jpeg);
            answer = answers.empty() ? Answer([] { return std::string("好看"); }) : answers.front();
            if (!answers.empty()) {
                answers.pop_front();
            }
        }
        // One HTTP attempt, as the real client spends it.
        if (!ask.budget()) {
            throw vision::VisionError(vision::VISION_BUDGET_TEXT);
        }
        return answer();
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return asks.size();
    }

    std::mutex mutex;
    std::deque<Answer> answers;
    std::vector<vision::VisionAsk> asks;
    std::vector<chat::ProviderConfig> providers;
    std::vector<QByteArray> images;
};

ForegroundWindow code_window(unsigned long handle = 7) {
    ForegroundWindow window;
    window.process = "code.exe";
    window.title = "secret.cpp - 项目";
    window.window = handle;
    window.pid = 99;
    window.rect = {10, 20, 400, 300};
    return window;
}

class WatcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        config_ = std::make_shared<Config>(data_.config_home(), std::string(),
                                           std::make_shared<pet::testing::FakeCredentialStore>());
        config_->set("chat", Json{{"active_provider", "fake"},
                                  {"default_system_prompt", "你是桌宠"},
                                  {"providers", {{"fake", {{"base_url", "http://127.0.0.1:9"}}}}}});
        settings(Json::object());
        desktop_->window = code_window();
    }

    void settings(const Json& extra) {
        Json group{
            {"enabled", true}, {"whitelist", Json::array({"code.exe"})}, {"dwell_seconds", 45}};
        group.update(extra);
        config_->set("proactive_screen", group);
    }

    std::unique_ptr<ProactiveScreenWatcher> make() {
        ProactiveWatcherDeps deps;
        deps.host = &host_;
        deps.config = config_;
        deps.pet_name = [] { return std::string("小咪"); };
        deps.desktop = desktop_;
        deps.vision = vision_;
        deps.clock = [this] { return now_; };
        deps.today = [] { return std::string("2026-03-01"); };
        deps.use_timer = false;
        return std::make_unique<ProactiveScreenWatcher>(std::move(deps));
    }

    // Ticks until the capture worker, the frame handling and any request
    // have all finished.
    void tick_and_settle(ProactiveScreenWatcher& watcher) {
        watcher.tick();
        settle(watcher);
    }
    void settle(ProactiveScreenWatcher& watcher) {
        ASSERT_TRUE(pet::testing::process_events_until(
            [&] { return !watcher.worker_busy() && !watcher.request_in_flight(); }, 20000));
        ASSERT_TRUE(watcher.join_workers(20.0));
        // The requester's last posts.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    Json state(const char* file = PROACTIVE_STATE_FILE) {
        const JsonDictRead read = read_json_object(config_->dir() / file);
        return read.data ? *read.data : Json();
    }

    pet::testing::TempDataDir data_;
    std::shared_ptr<Config> config_;
    FakeHost host_;
    std::shared_ptr<FakeDesktop> desktop_ = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeVision> vision_ = std::make_shared<FakeVision>();
    double now_ = 1000000.0;
};

TEST_F(WatcherTest, AfterTheDwellItCommentsOnceAndRemembersOnlyTheActivity) {
    auto watcher = make();
    ASSERT_TRUE(watcher->is_running());
    // Every 8 s: the first tick notes the window; the capture comes at the
    // first tick at least 45 s later (48 s).
    for (int seconds = 0; seconds <= 40; seconds += 8) {
        now_ = 1000000.0 + seconds;
        tick_and_settle(*watcher);
        EXPECT_EQ(desktop_->captures, 0) << "at " << seconds << " s";
    }
    now_ = 1000048.0;
    tick_and_settle(*watcher);
    EXPECT_EQ(desktop_->captures, 1);
    ASSERT_EQ(vision_->count(), 1u);
    EXPECT_EQ(desktop_->rects[0], QRect(10, 20, 400, 300));

    const vision::VisionAsk& ask = vision_->asks[0];
    EXPECT_EQ(ask.app_info, "code.exe | secret.cpp - 项目");
    EXPECT_EQ(ask.system_prompt, "你是桌宠");
    EXPECT_EQ(ask.pet_name, "小咪");
    EXPECT_EQ(ask.memory_context, "");
    EXPECT_EQ(vision_->providers[0].base_url, "http://127.0.0.1:9");
    EXPECT_EQ(QImage::fromData(vision_->images[0], "JPEG").size(), QSize(400, 300));

    EXPECT_EQ(host_.events,
              (std::vector<std::string>{"hold 30", "bubble 让我看看…… 2500", "bubble 好看 6000",
                                        "sync [主动识屏] 前台进程：code.exe（写代码） | 好看"}));
    const Json limiter = state();
    EXPECT_EQ(limiter["count"], 1);
    EXPECT_EQ(limiter["last_trigger"], now_);
    const Json memory = watcher->memory().load();
    ASSERT_EQ(memory.size(), 1u);
    EXPECT_EQ(memory[0]["process"], "code.exe");
    EXPECT_EQ(memory[0]["activity"], "写代码");
    EXPECT_EQ(memory[0].dump().find("secret"), std::string::npos);

    // Within the cooldown nothing more is captured.
    now_ += 64;
    tick_and_settle(*watcher);
    EXPECT_EQ(desktop_->captures, 1);

    // Later, on another activity, the memory context tells the change.
    desktop_->window->process = "vlc.exe";
    desktop_->image = picture(97);
    settings(Json{{"whitelist", Json::array({"code.exe", "vlc.exe"})}});
    now_ += 400;
    tick_and_settle(*watcher);  // same handle: the dwell goes on
    ASSERT_EQ(vision_->count(), 2u);
    EXPECT_EQ(vision_->asks[1].memory_context, "上次看到你在写代码，这次看到你在看视频。");
}

TEST_F(WatcherTest, TheTickGates) {
    auto watcher = make();
    tick_and_settle(*watcher);  // noted
    now_ += 48;
    struct Gate {
        const char* name;
        std::function<void()> close;
        std::function<void()> open;
    };
    const Gate gates[] = {
        {"hidden pet", [&] { host_.visible = false; }, [&] { host_.visible = true; }},
        {"dragged pet", [&] { host_.busy = true; }, [&] { host_.busy = false; }},
        {"mouse-through not allowed",
         [&] {
             host_.through = true;
             settings(Json{{"allow_when_mouse_through", false}});
         },
         [&] {
             host_.through = false;
             settings(Json::object());
         }},
        {"busy agent", [&] { host_.agent_busy = true; }, [&] { host_.agent_busy = false; }},
        {"user not idle",
         [&] {
             settings(Json{{"require_idle", true}, {"min_idle_seconds", 200}});
         },
         [&] { settings(Json::object()); }},
    };
    for (const Gate& gate : gates) {
        SCOPED_TRACE(gate.name);
        gate.close();
        tick_and_settle(*watcher);
        EXPECT_EQ(desktop_->captures, 0);
        gate.open();
    }
    // None of them lost the dwell.
    tick_and_settle(*watcher);
    EXPECT_EQ(desktop_->captures, 1);

    // Leaving the whitelist forgets the window: back on it, the dwell
    // starts over.
    now_ += 1000;
    desktop_->window->process = "bash";
    tick_and_settle(*watcher);
    desktop_->window->process = "code.exe";
    tick_and_settle(*watcher);
    now_ += 44;
    tick_and_settle(*watcher);
    EXPECT_EQ(desktop_->captures, 1);

    // Switched off: the tick stops the timer.
    settings(Json{{"enabled", false}});
    now_ += 10;
    tick_and_settle(*watcher);
    EXPECT_FALSE(watcher->is_running());
    EXPECT_EQ(desktop_->captures, 1);
}

TEST_F(WatcherTest, TheChangeThresholdAndARefusedFrameKeepThePreviousHash) {
    settings(Json{{"cooldown_minutes", 0.5}, {"min_request_interval_seconds", 30}});
    auto watcher = make();
    tick_and_settle(*watcher);
    now_ += 48;
    tick_and_settle(*watcher);
    ASSERT_EQ(vision_->count(), 1u);

    // The same picture again: below the threshold, no request.
    now_ += 100;
    tick_and_settle(*watcher);
    EXPECT_EQ(desktop_->captures, 2);
    EXPECT_EQ(vision_->count(), 1u);

    // A changed picture whose frame another process beats to the limiter.
    desktop_->image = picture(97);
    desktop_->during_capture = [this] {
        Json stamped = state();
        stamped["last_request"] = now_;
        atomic_write_json(config_->dir() / PROACTIVE_STATE_FILE, stamped);
    };
    now_ += 100;
    tick_and_settle(*watcher);
    EXPECT_EQ(desktop_->captures, 3);
    EXPECT_EQ(vision_->count(), 1u);
    // The same change passes later: the refused frame did not become the
    // previous one.
    desktop_->during_capture = nullptr;
    now_ += 100;
    tick_and_settle(*watcher);
    EXPECT_EQ(vision_->count(), 2u);

    // Threshold 0 accepts even an unchanged frame.
    settings(Json{
        {"cooldown_minutes", 0.5}, {"min_request_interval_seconds", 30}, {"change_threshold", 0}});
    now_ += 100;
    tick_and_settle(*watcher);
    EXPECT_EQ(vision_->count(), 3u);
}

TEST_F(WatcherTest, DryRunOnlyLogsAndStampsItsOwnFile) {
    settings(Json{{"dry_run", true}});
    pet::testing::CapturedLog log;
    auto watcher = make();
    tick_and_settle(*watcher);
    now_ += 48;
    tick_and_settle(*watcher);
    EXPECT_EQ(desktop_->captures, 1);
    EXPECT_EQ(vision_->count(), 0u);
    EXPECT_TRUE(host_.events.empty());
    EXPECT_TRUE(watcher->memory().load().empty());
    EXPECT_FALSE(fs::exists(config_->dir() / PROACTIVE_STATE_FILE));
    EXPECT_EQ(state(PROACTIVE_DRYRUN_STATE_FILE)["last_request"], now_);
    EXPECT_EQ(
        log.matching("主动识屏 [dry-run 模式]: 条件满足已触发! 前台: code.exe, 窗口: 7, dHash: 0x")
            .size(),
        1u);
}

TEST_F(WatcherTest, DoNotDisturbShowsTheCueAndDefersTheReply) {
    host_.quiet = true;
    auto watcher = make();
    tick_and_settle(*watcher);
    now_ += 48;
    tick_and_settle(*watcher);
    EXPECT_EQ(host_.events,
              (std::vector<std::string>{"hold 30", "bubble 让我看看…… 2500", "defer 好看",
                                        "sync [主动识屏] 前台进程：code.exe（写代码） | 好看"}));
}

TEST_F(WatcherTest, APauseDuringTheRequestDiscardsItsReplyUncounted) {
    std::mutex mutex;
    std::condition_variable wake;
    bool asked = false;
    bool release = false;
    vision_->answers.push_back([&] {
        std::unique_lock lock(mutex);
        asked = true;
        wake.notify_all();
        wake.wait(lock, [&] { return release; });
        return std::string("太晚了");
    });
    auto watcher = make();
    tick_and_settle(*watcher);
    now_ += 48;
    watcher->tick();
    ASSERT_TRUE(pet::testing::process_events_until(
        [&] {
            std::lock_guard lock(mutex);
            return asked;
        },
        20000));
    watcher->pause();
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    wake.notify_all();
    settle(*watcher);
    EXPECT_EQ(host_.events, (std::vector<std::string>{"hold 30", "bubble 让我看看…… 2500"}));
    const Json limiter = state();
    EXPECT_EQ(limiter["count"], 1) << "the attempt itself was made";
    EXPECT_EQ(limiter["last_trigger"], 0.0);
    EXPECT_EQ(limiter["consecutive_failures"], 0);
    EXPECT_TRUE(watcher->memory().load().empty());
}

TEST_F(WatcherTest, ThreeFailedRequestsTripTheBreakerSilently) {
    settings(Json{{"change_threshold", 0}, {"min_request_interval_seconds", 30}});
    for (int i = 0; i < 2; ++i) {
        vision_->answers.push_back(
            []() -> std::string { throw vision::VisionError("视觉模型没说话（空回复）"); });
    }
    vision_->answers.push_back([] { return std::string("   "); });
    auto watcher = make();
    tick_and_settle(*watcher);
    for (int i = 0; i < 4; ++i) {
        now_ += 48;
        tick_and_settle(*watcher);
    }
    EXPECT_EQ(vision_->count(), 3u);
    EXPECT_EQ(state()["paused_until_date"], "2026-03-01");
    EXPECT_EQ(state()["consecutive_failures"], 3);
    EXPECT_EQ(host_.events.size(), 6u) << "only the holds and cues";
}

TEST_F(WatcherTest, AWindowSwitchDuringTheGrabDropsTheFrame) {
    auto watcher = make();
    tick_and_settle(*watcher);
    now_ += 48;
    desktop_->during_capture = [this] {
        std::lock_guard lock(desktop_->mutex);
        desktop_->window = code_window(8);
    };
    tick_and_settle(*watcher);
    EXPECT_EQ(desktop_->captures, 1);
    EXPECT_EQ(vision_->count(), 0u);
    EXPECT_FALSE(fs::exists(config_->dir() / PROACTIVE_STATE_FILE));
}

TEST_F(WatcherTest, WithoutAWhitelistOrSwitchedOffItDoesNotRun) {
    settings(Json{{"whitelist", Json::array()}});
    auto watcher = make();
    EXPECT_FALSE(watcher->is_running());
    settings(Json::object());
    watcher->apply_config();
    EXPECT_TRUE(watcher->is_running());
    settings(Json{{"enabled", false}});
    watcher->apply_config();
    EXPECT_FALSE(watcher->is_running());
}

}  // namespace
}  // namespace pet::proactive
