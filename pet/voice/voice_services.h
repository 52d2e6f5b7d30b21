// The services that talk to the user by voice or reminder (to-do, the
// voice chime that is also the process's one voice channel, the reader of
// chat replies, festivals, the daily fortune) and the rules deciding which
// of them exist. A service whose switch is off costs no object: each is
// made on first need and dropped when no longer wanted.
//
// The services themselves come from the speech and reminder subsystem
// through VoiceSubsystem; its own methods make stand-ins that do nothing,
// so the rules run unchanged before that subsystem lands. The reader of
// chat replies is the chat's, made by the factory in VoiceDeps.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pet::voice {

enum class ReminderService { Todo, VoiceChime, ChatReplyReader, Festival };

// The voice chime service, which is also the one voice channel: it plays
// one thing at a time.
class VoiceChannel {
  public:
    virtual ~VoiceChannel() = default;
    virtual bool running() const { return false; }
    virtual void apply_config() {}
    virtual void start() {}
    virtual void stop() {}
    virtual bool channel_idle() const { return true; }
    // Queues one waiting text while busy; dropped in do-not-disturb when
    // `respect_quiet`.
    virtual bool speak(const std::string& /*text*/, const std::string& /*log_tag*/,
                       bool /*respect_quiet*/) {
        return false;
    }
    // Refuses, without queueing, while the channel is busy.
    virtual bool play_file(const std::filesystem::path& /*file*/, const std::string& /*log_tag*/) {
        return false;
    }
    // Empty: the time chime for now.
    virtual void say_now(const std::string& /*text*/) {}
    // Asked before an hourly slot ("YYYY-MM-DDTHH:MM") is spoken; true
    // gives the slot up.
    virtual void set_yield_slot(std::function<bool(const std::string&)> /*yield*/) {}
};

// A reminder service with its own tick (to-do, festival).
class TimedService {
  public:
    virtual ~TimedService() = default;
    virtual bool running() const { return false; }
    virtual void apply_config() {}
    virtual void start() {}
    virtual void stop() {}
};

class FestivalService : public TimedService {
  public:
    virtual bool should_speak_at(const std::string& /*slot*/) { return false; }
    virtual void remind_now() {}
};

class DivinationService {
  public:
    virtual ~DivinationService() = default;
    virtual void apply_config() {}
    // Stops its own timer and voids its pending callbacks; never the
    // shared channel.
    virtual void shutdown() {}
    // False when the daily fortune is switched off.
    virtual bool draw_now() { return true; }
    virtual void hint_on_interaction() {}
};

class ChatReplyReader {
  public:
    virtual ~ChatReplyReader() = default;
    virtual void start() {}
    // Unsubscribes and clears its queue.
    virtual void stop() {}
};

struct ChatReplyReaderHooks {
    std::function<bool(const std::string&)> speak;
    std::function<bool()> channel_idle;
    std::function<bool()> enabled;
};

class VoiceSubsystem {
  public:
    virtual ~VoiceSubsystem() = default;
    virtual std::unique_ptr<VoiceChannel> make_channel() {
        return std::make_unique<VoiceChannel>();
    }
    virtual std::unique_ptr<TimedService> make_todo() { return std::make_unique<TimedService>(); }
    virtual std::unique_ptr<FestivalService> make_festival() {
        return std::make_unique<FestivalService>();
    }
    virtual std::unique_ptr<DivinationService> make_divination() {
        return std::make_unique<DivinationService>();
    }
    // The audio cached for the line: the current provider, voice and rate
    // first, then the plain text cache.
    virtual std::optional<std::filesystem::path> self_talk_voice_file(const std::string& /*text*/) {
        return std::nullopt;
    }
    virtual bool precache_enabled() { return false; }
    // One background pass; false when none started.
    virtual bool start_precache() { return false; }
    // Opens or raises the to-do panel over `todo`; `finished` runs when it
    // closes. False when no panel could be shown.
    virtual bool open_todo_panel(TimedService& /*todo*/, std::function<void()> /*finished*/) {
        return false;
    }
};

// One pet's configuration view as the self-talk voice rule reads it.
struct SelfTalkVoiceView {
    bool readable = true;
    bool speak_enabled = false;
    bool click_show = false;
};

struct VoiceDeps {
    std::shared_ptr<VoiceSubsystem> subsystem = std::make_shared<VoiceSubsystem>();
    // The reader of finished chat replies over these hooks; empty: one
    // that reads nothing.
    std::function<std::unique_ptr<ChatReplyReader>(ChatReplyReaderHooks)> make_reply_reader;
    std::function<bool(std::string_view module)> module_active;
    // A boolean key of the main configuration; anything else is `fallback`.
    std::function<bool(std::string_view key, bool fallback)> flag;
    // Writes a boolean key of the main configuration and saves it.
    std::function<void(std::string_view key, bool value)> save_flag;
    // The cleaned daily-fortune settings.
    std::function<std::pair<bool, bool>()> divination_enabled_speak;
    // Every pet's view, the main pet's included; never the main
    // configuration, which holds only slot 0's fallback.
    std::function<std::vector<SelfTalkVoiceView>()> self_talk_views;
    // A bubble on the main pet.
    std::function<void(const std::string& text, int duration_ms)> show_bubble;
};

class VoiceServices final {
  public:
    explicit VoiceServices(VoiceDeps deps);
    ~VoiceServices();

    // --- the wanted rules: pure reads, evaluated afresh on each call ----
    bool todo_wanted() const;
    bool todo_speak_wanted() const;
    bool festival_wanted() const;
    bool festival_speak_wanted() const;
    bool divination_wanted() const;
    bool divination_speak_wanted() const;
    bool self_talk_speak_wanted() const;
    bool chat_reply_voice_wanted() const;
    bool chime_wanted() const;

    // The one entry every speaking feature gets the channel through; null
    // while module `voice` is off.
    VoiceChannel* ensure_audio_channel();
    // What the reply reader asks; true while no channel exists yet, so the
    // first sentence makes one instead of being dropped.
    bool chat_reply_channel_idle() const;
    bool speak_chat_reply(const std::string& sentence);
    // True when the line went to the voice; the caller shows its bubble in
    // any case.
    bool say_self_talk(const std::string& text);
    bool precache(const std::string& reason);

    void sync_todo();
    void sync_chime();
    void sync_festival();
    void sync_divination();

    VoiceChannel* channel() const { return channel_.get(); }
    TimedService* todo() const { return todo_.get(); }
    FestivalService* festival() const { return festival_.get(); }
    DivinationService* divination() const { return divination_.get(); }
    ChatReplyReader* reply_reader() const { return reply_reader_.get(); }
    bool todo_panel_open() const { return todo_panel_open_; }

    // --- the reminders as the shell drives them ---
    bool wanted(ReminderService service);
    void create(ReminderService service);
    // To-do, festival, chime and daily fortune, in that order.
    void sync();
    // Does nothing for a service that was not created.
    void stop(ReminderService service);
    void voice_chime_now() { trigger_voice_chime_now({}); }
    void toggle_voice_chime();
    void festival_now();
    void toggle_festival();
    void open_todo_panel();
    void divination_draw();
    void divination_hint_on_interaction();
    void trigger_voice_chime_now(const std::string& text);

  private:
    bool active(std::string_view module) const;
    bool flag(std::string_view key, bool fallback) const;
    VoiceChannel& ensure_chime();
    TimedService& ensure_todo();
    FestivalService& ensure_festival();
    DivinationService& ensure_divination();
    void ensure_reply_reader();
    void release_reply_reader();

    VoiceDeps deps_;
    std::unique_ptr<VoiceChannel> channel_;
    std::unique_ptr<TimedService> todo_;
    std::unique_ptr<FestivalService> festival_;
    std::unique_ptr<DivinationService> divination_;
    std::unique_ptr<ChatReplyReader> reply_reader_;
    bool todo_panel_open_ = false;
};

}  // namespace pet::voice
