#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_music_entries.h"
#include "pet/menu/menu_notice_bridge.h"
#include "tests/menu/fake_menu_services.h"
#include "tests/menu/recording_menu_host.h"
#include "tests/support/captured_log.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"

namespace pet::menu {
namespace {

using testing::entry_named;
using testing::entry_texts;
using testing::FakeMusicPlayers;
using testing::FakeServices;
using testing::RecordingMenuHost;

template <typename Done>
bool wait_until(Done done, int bound_ms = 20000) {
    return pet::testing::process_events_until(done, bound_ms);
}

class FakeLyric : public MusicLyricController {
  public:
    bool skip_track(const QString& direction) override {
        record("skip:" + direction.toStdString());
        return true;
    }
    bool music_mode_active() const override { return mode; }
    void set_music_mode_enabled(bool on) override {
        mode = on;
        record(on ? "mode:on" : "mode:off");
    }
    bool align_available() const override { return ready; }
    bool resync_to_start() override { return record("start"), true; }
    bool resync_to_line(int delta) override {
        return record("line:" + std::to_string(delta)), true;
    }
    bool nudge(double seconds) override {
        return record("nudge:" + std::to_string(static_cast<int>(seconds))), true;
    }
    void record(const std::string& call) {
        std::lock_guard guard(lock);
        calls.push_back(call);
        threads.push_back(FakeMusicPlayers::current_thread_name());
    }
    std::vector<std::string> recorded() {
        std::lock_guard guard(lock);
        return calls;
    }

    bool mode = false;
    bool ready = false;
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<std::string> threads;
};

class MusicEntries : public ::testing::Test {
  protected:
    FakeServices fakes;
    ScopedMenuServices scope{fakes.services()};
    RecordingMenuHost host;
    QMenu menu;
};

TEST_F(MusicEntries, AnInactiveModuleBuildsNothingAndStartsNoThread) {
    pet::testing::CapturedLog log;
    fakes.inactive = {"music", "system_tools"};
    auto lyric = std::make_shared<FakeLyric>();
    host.music_lyric = lyric;
    int installs = 0;
    host.install_music_lyric = [&] {
        ++installs;
        return lyric;
    };
    for (auto builder : {add_music_pause, add_music_next, add_music_prev, add_music_quit,
                         add_music_open_netease, add_music_open_qqmusic, add_memory_trim}) {
        EXPECT_EQ(builder(&menu, host, true), nullptr);
    }
    EXPECT_EQ(add_music_lyric_align(&menu, host), nullptr);
    EXPECT_TRUE(menu.actions().isEmpty());
    set_music_mode(host, true);
    open_music_player(host, "netease");
    trigger_memory_trim(host);
    QApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(fakes.players->recorded().empty());
    EXPECT_TRUE(lyric->recorded().empty());
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(MenuNoticeBridge::alive_count(), 0);
    EXPECT_GE(log.count_containing("音乐模块未激活，忽略右键音乐动作"), 9);
    EXPECT_EQ(log.count_containing("系统工具模块未激活，忽略「回收内存」请求"), 1);
}

TEST_F(MusicEntries, MediaCommandsRunOnMusicMenuThreads) {
    add_music_pause(&menu, host)->trigger();
    ASSERT_TRUE(wait_until([&] { return !fakes.players->recorded().empty(); }));
    EXPECT_EQ(fakes.players->recorded(), std::vector<std::string>{"toggle"});
    EXPECT_EQ(fakes.players->thread_names, std::set<std::string>{"music-menu"});

    // Without a controller next and previous do nothing.
    QAction* next = add_music_next(&menu, host);
    EXPECT_EQ(next->text(), "给主人换一首（切歌）");
    next->trigger();
    auto lyric = std::make_shared<FakeLyric>();
    host.music_lyric = lyric;
    add_music_prev(&menu, host)->trigger();
    next->trigger();
    ASSERT_TRUE(wait_until([&] { return lyric->recorded().size() == 2; }));
    auto calls = lyric->recorded();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"skip:next", "skip:previous"}));
    EXPECT_EQ(lyric->threads, (std::vector<std::string>{"music-menu", "music-menu"}));
}

TEST_F(MusicEntries, MusicModeAndAlignmentFollowTheController) {
    // No controller: the mark follows the setting; unchecking installs one
    // and turns music mode on.
    host.config.values["music_lyric_enabled"] = false;
    auto lyric = std::make_shared<FakeLyric>();
    host.install_music_lyric = [&] { return lyric; };
    QAction* quit = add_music_quit(&menu, host);
    EXPECT_TRUE(quit->isChecked());
    EXPECT_FALSE(closes_on_trigger(quit));
    quit->trigger();
    EXPECT_EQ(lyric->recorded(), std::vector<std::string>{"mode:on"});
    EXPECT_EQ(host.music_lyric, lyric);
    EXPECT_TRUE(music_mode_active(host));

    QMenu* align = add_music_lyric_align(&menu, host);
    EXPECT_FALSE(align->menuAction()->isEnabled());
    EXPECT_EQ(align->menuAction()->toolTip(), MUSIC_ALIGN_DISABLED_REASON);
    lyric->ready = true;
    align = add_music_lyric_align(&menu, host);
    EXPECT_TRUE(align->menuAction()->isEnabled());
    EXPECT_EQ(entry_texts(align), (QStringList{"回到开头（现在这句算开头）", "上一句", "下一句",
                                               "后退 5 秒", "前进 5 秒"}));
    for (QAction* step : align->actions()) {
        step->trigger();
    }
    EXPECT_EQ(lyric->recorded(), (std::vector<std::string>{"mode:on", "start", "line:-1", "line:1",
                                                           "nudge:-5", "nudge:5"}));
}

TEST_F(MusicEntries, PlayerEntriesShowTheLookupState) {
    QAction* found = add_music_open_netease(&menu, host);
    QAction* cold = add_music_open_qqmusic(&menu, host);
    QAction* missing = add_music_open_kugou(&menu, host);
    EXPECT_EQ(found->text(), "打开网易云音乐给主人放歌");
    EXPECT_TRUE(found->isEnabled());
    EXPECT_TRUE(cold->isEnabled());
    EXPECT_FALSE(missing->isEnabled());
    EXPECT_EQ(missing->toolTip(), "找不到酷狗音乐：可在 设置 → 桌宠 → 音乐关联 里指定它的程序位置");
    EXPECT_EQ(fakes.players->recorded(), std::vector<std::string>{"warm:qqmusic"});
    EXPECT_EQ(add_memory_trim(&menu, host), nullptr) << "Windows only";
}

TEST_F(MusicEntries, OnlyAnExecutableFileIsStartedAndARunningPlayerIsOnlyToldToPlay) {
    pet::testing::CapturedLog log;
    pet::testing::TempDataDir dir;
    const auto program = dir.write_file("bin/cloudmusic", "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const auto plain = dir.write_file("bin/notes.txt", "not a program");
    QStringList bubbles;
    host.show_bubble = [&](const QString& text, int duration) {
        EXPECT_EQ(duration, MENU_NOTICE_MS);
        bubbles << text;
        return true;
    };
    const auto launch = [&](const std::filesystem::path& path) {
        host.config.values["music_player_paths"] = Json{{"netease", path.string()}};
        fakes.players->calls.clear();
        open_music_player(host, "netease");
        return wait_until([] { return MenuNoticeBridge::alive_count() == 0; });
    };

    fakes.players->session_running = true;
    ASSERT_TRUE(launch(program));
    EXPECT_EQ(fakes.players->recorded(),
              (std::vector<std::string>{"find:netease", "session:cloudmusic"}));

    fakes.players->session_running = false;
    ASSERT_TRUE(launch(program));
    const auto calls = fakes.players->recorded();
    ASSERT_EQ(calls.size(), 3u + PLAYER_SESSION_CHECKS);
    EXPECT_EQ(calls[2], "start:" + program.string());
    EXPECT_EQ(log.count_containing("启动播放器：" + program.string()), 1);
    EXPECT_TRUE(bubbles.isEmpty()) << "a start without a session shows nothing";

    ASSERT_TRUE(launch(plain));
    EXPECT_EQ(fakes.players->recorded(), std::vector<std::string>{"find:netease"});
    EXPECT_EQ(bubbles,
              QStringList{"找不到网易云音乐：可在 设置 → 桌宠 → 音乐关联 里指定它的程序位置"});
    EXPECT_EQ(fakes.players->thread_names, std::set<std::string>{"music-launch"});
}

TEST_F(MusicEntries, MemoryTrimGoesThroughTheServiceAndShowsItsAnswer) {
    EXPECT_EQ(add_memory_trim(&menu, host), nullptr) << "hidden where the service cannot trim";
    fakes.memory_trim->can_trim = true;
    host.config.values["mem_min_size_mb"] = 120.5;
    host.config.values["mem_skip_foreground"] = false;
    QStringList bubbles;
    host.show_bubble = [&](const QString& text, int duration) {
        EXPECT_EQ(duration, MENU_NOTICE_MS);
        bubbles << text;
        return true;
    };
    QAction* entry = add_memory_trim(&menu, host);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "回收内存");
    trigger_memory_trim(host);
    ASSERT_EQ(fakes.memory_trim->passes.size(), 1U);
    EXPECT_EQ(fakes.memory_trim->passes[0].min_size_mb, Json(120.5));
    EXPECT_FALSE(fakes.memory_trim->passes[0].skip_foreground);
    EXPECT_TRUE(bubbles.isEmpty()) << "the click returns before the pass answers";
    std::thread pass(
        [answer = fakes.memory_trim->answer] { answer("已回收：3 个进程，跳过 120，无权限 40"); });
    pass.join();
    ASSERT_TRUE(wait_until([&] { return MenuNoticeBridge::alive_count() == 0; }));
    EXPECT_EQ(bubbles, QStringList{"已回收：3 个进程，跳过 120，无权限 40"});

    // A pass with nothing to say still lets its bridge go.
    trigger_memory_trim(host);
    fakes.memory_trim->answer(QString());
    ASSERT_TRUE(wait_until([&] { return MenuNoticeBridge::alive_count() == 0; }));
    EXPECT_EQ(bubbles.size(), 1);
}

}  // namespace
}  // namespace pet::menu
