// Menu services whose state a test sets and whose calls it reads back.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "pet/menu/menu_service_stand_ins.h"
#include "pet/menu/menu_services.h"

namespace pet::menu::testing {

class FakeQuietMode : public QuietModePort {
  public:
    bool manual_active() override { return active; }
    QString remaining_label() override { return remaining; }
    int started_minutes() override { return active ? minutes : 0; }
    void start(int value) override {
        active = true;
        minutes = value;
        ++starts;
    }
    bool end_now() override {
        const bool was = active;
        active = false;
        entered = entered || was;
        return was;
    }
    std::optional<QStringList> take_report() override {
        if (active || !entered) {
            return std::nullopt;
        }
        return held;
    }
    void ack_report() override {
        entered = false;
        held.clear();
        ++acks;
    }

    bool active = false;
    bool entered = false;
    int minutes = 0;
    QString remaining = QStringLiteral("05:09");
    QStringList held;
    int starts = 0;
    int acks = 0;
};

class FakeAutostart : public AutostartPort {
  public:
    bool is_enabled() override { return enabled; }
    bool set_enabled(bool on) override {
        if (refuse) {
            return false;
        }
        enabled = on;
        return true;
    }
    bool enabled = false;
    bool refuse = false;
};

class FakeCharacters : public CharacterCatalogPort {
  public:
    QStringList available_characters() override { return {"vurodadu", "cat", "plain"}; }
    QString display_name(const QString& id) override {
        return id == "cat" ? QStringLiteral("猫猫") : id;
    }
};

// Calls arrive from background threads.
class FakeMusicPlayers : public MusicPlayerPort {
  public:
    Lookup cached_player(const std::string& key, const QString&) override {
        return key == "netease"   ? Lookup::Found
               : key == "qqmusic" ? Lookup::Cold
                                  : Lookup::NotFound;
    }
    bool warm_cache_async(const std::string& key, const QString&) override {
        record("warm:" + key);
        return true;
    }
    QString find_player(const std::string& key, const QString& manual_path) override {
        record("find:" + key);
        return manual_path;
    }
    bool play_session_for(const QString& exe) override {
        record("session:" + exe.toStdString());
        return session_running;
    }
    bool toggle_play_pause() override {
        record("toggle");
        return true;
    }
    bool start_player(const QString& program) override {
        record("start:" + program.toStdString());
        return true;
    }
    void record(const std::string& call) {
        std::lock_guard guard(lock);
        calls.push_back(call);
        thread_names.insert(current_thread_name());
    }
    std::vector<std::string> recorded() {
        std::lock_guard guard(lock);
        return calls;
    }
    static std::string current_thread_name();

    std::atomic<bool> session_running{false};
    std::mutex lock;
    std::vector<std::string> calls;
    std::set<std::string> thread_names;
};

inline std::string FakeMusicPlayers::current_thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Keeps each pass's answer for the test to give, from a thread of its own.
class FakeMemoryTrim : public MemoryTrimPort {
  public:
    bool supported() override { return can_trim; }
    void run(const pet::json::Json& min_size_mb, bool skip_foreground,
             std::function<void(const QString& text)> on_text) override {
        passes.push_back({min_size_mb, skip_foreground});
        answer = std::move(on_text);
    }

    struct Pass {
        pet::json::Json min_size_mb;
        bool skip_foreground;
    };
    bool can_trim = false;
    std::vector<Pass> passes;
    std::function<void(const QString& text)> answer;
};

struct FakeServices {
    std::shared_ptr<FakeQuietMode> quiet = std::make_shared<FakeQuietMode>();
    std::shared_ptr<FakeAutostart> autostart = std::make_shared<FakeAutostart>();
    std::shared_ptr<FakeMusicPlayers> players = std::make_shared<FakeMusicPlayers>();
    std::shared_ptr<FakeMemoryTrim> memory_trim = std::make_shared<FakeMemoryTrim>();
    std::set<std::string> inactive;
    QStringList opened_urls;

    MenuServices services() {
        MenuServices s = stand_in_menu_services();
        s.quiet = quiet;
        s.autostart = autostart;
        s.music_players = players;
        s.memory_trim = memory_trim;
        s.characters = std::make_shared<FakeCharacters>();
        s.is_active = [this](std::string_view id) { return !inactive.count(std::string(id)); };
        s.open_url = [this](const QString& url) {
            opened_urls << url;
            return true;
        };
        s.player_session_poll_seconds = 0.01;
        return s;
    }
};

}  // namespace pet::menu::testing
