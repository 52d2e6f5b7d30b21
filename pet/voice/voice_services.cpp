#include "pet/voice/voice_services.h"

#include <exception>
#include <utility>

#include "pet/base/logging.h"

namespace pet::voice {

namespace {

constexpr const char* SELF_TALK_TAG = "点击自言自语";

template <typename Step>
void guarded(const char* failure, Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        log::warning(std::string(failure) + ": " + error.what());
    } catch (...) {
        log::warning(failure);
    }
}

}  // namespace

VoiceServices::VoiceServices(VoiceDeps deps) : deps_(std::move(deps)) {
    if (!deps_.subsystem) {
        deps_.subsystem = std::make_shared<VoiceSubsystem>();
    }
}

VoiceServices::~VoiceServices() {
    // The reader's hooks reach the channel: it goes first.
    release_reply_reader();
}

bool VoiceServices::active(std::string_view module) const {
    return deps_.module_active && deps_.module_active(module);
}

bool VoiceServices::flag(std::string_view key, bool fallback) const {
    return deps_.flag ? deps_.flag(key, fallback) : fallback;
}

bool VoiceServices::todo_wanted() const {
    return active("todo") && flag("todo_reminder_enabled", true);
}

bool VoiceServices::todo_speak_wanted() const {
    return todo_wanted() && flag("todo_reminder_speak", false);
}

bool VoiceServices::festival_wanted() const {
    return active("festival") && flag("festival_reminder_enabled", false);
}

bool VoiceServices::festival_speak_wanted() const {
    return festival_wanted() && flag("festival_reminder_speak", false);
}

bool VoiceServices::divination_wanted() const {
    return active("divination") && deps_.divination_enabled_speak &&
           deps_.divination_enabled_speak().first;
}

bool VoiceServices::divination_speak_wanted() const {
    if (!active("divination") || !deps_.divination_enabled_speak) {
        return false;
    }
    const auto [enabled, speak] = deps_.divination_enabled_speak();
    return enabled && speak;
}

bool VoiceServices::self_talk_speak_wanted() const {
    if (!active("voice") || !deps_.self_talk_views) {
        return false;
    }
    for (const SelfTalkVoiceView& view : deps_.self_talk_views()) {
        if (view.readable && view.speak_enabled && view.click_show) {
            return true;
        }
    }
    return false;
}

bool VoiceServices::chat_reply_voice_wanted() const {
    return active("voice") && active("chat") && flag("chat_reply_voice_enabled", false);
}

bool VoiceServices::chime_wanted() const {
    return active("voice") &&
           (flag("voice_chime_enabled", false) || festival_speak_wanted() || todo_speak_wanted() ||
            divination_speak_wanted() || self_talk_speak_wanted() || chat_reply_voice_wanted());
}

VoiceChannel& VoiceServices::ensure_chime() {
    if (!channel_) {
        channel_ = deps_.subsystem->make_channel();
        channel_->set_yield_slot([this](const std::string& slot) {
            return festival_ && festival_->should_speak_at(slot);
        });
    }
    return *channel_;
}

TimedService& VoiceServices::ensure_todo() {
    if (!todo_) {
        todo_ = deps_.subsystem->make_todo();
    }
    return *todo_;
}

FestivalService& VoiceServices::ensure_festival() {
    if (!festival_) {
        festival_ = deps_.subsystem->make_festival();
    }
    return *festival_;
}

DivinationService& VoiceServices::ensure_divination() {
    if (!divination_) {
        divination_ = deps_.subsystem->make_divination();
        divination_->apply_config();
    }
    return *divination_;
}

void VoiceServices::ensure_reply_reader() {
    if (reply_reader_) {
        return;
    }
    ChatReplyReaderHooks hooks;
    hooks.speak = [this](const std::string& sentence) { return speak_chat_reply(sentence); };
    hooks.channel_idle = [this] { return chat_reply_channel_idle(); };
    hooks.enabled = [this] { return chat_reply_voice_wanted(); };
    reply_reader_ = deps_.make_reply_reader ? deps_.make_reply_reader(std::move(hooks))
                                            : std::make_unique<ChatReplyReader>();
    reply_reader_->start();
}

void VoiceServices::release_reply_reader() {
    // Forgotten first: a sentence arriving while it stops finds no reader.
    std::unique_ptr<ChatReplyReader> reader = std::move(reply_reader_);
    if (reader) {
        guarded("停止助手回复朗读失败", [&] { reader->stop(); });
    }
}

VoiceChannel* VoiceServices::ensure_audio_channel() {
    if (!active("voice")) {
        return nullptr;
    }
    VoiceChannel& channel = ensure_chime();
    // A running channel keeps its pre-synthesized slot; saves re-read it
    // through the chime sync.
    if (!channel.running()) {
        channel.apply_config();
    }
    return &channel;
}

bool VoiceServices::chat_reply_channel_idle() const {
    if (!channel_) {
        return true;
    }
    try {
        return channel_->channel_idle();
    } catch (...) {
        log::warning("读取音频通道空闲状态失败");
        return true;
    }
}

bool VoiceServices::speak_chat_reply(const std::string& sentence) {
    VoiceChannel* channel = ensure_audio_channel();
    // The reply answers the user's own message: do-not-disturb does not
    // silence it.
    return channel != nullptr && channel->speak(sentence, "回复朗读", false);
}

bool VoiceServices::say_self_talk(const std::string& raw) {
    const auto first = raw.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return false;
    }
    const std::string text = raw.substr(first, raw.find_last_not_of(" \t\r\n") - first + 1);
    VoiceChannel* channel = nullptr;
    try {
        channel = ensure_audio_channel();
    } catch (...) {
        log::warning("获取音频通道失败，点击自言自语仅出气泡");
        return false;
    }
    if (channel == nullptr) {
        return false;
    }
    std::optional<std::filesystem::path> file;
    guarded("读取台词语音缓存失败", [&] { file = deps_.subsystem->self_talk_voice_file(text); });
    if (file) {
        const std::string name = file->filename().string();
        try {
            if (channel->play_file(*file, SELF_TALK_TAG)) {
                log::info("点击自言自语：播放预缓存台词 " + name + "（本地，不走网络）");
                return true;
            }
        } catch (...) {
            log::warning("本地台词播放失败，回退在线合成：" + name);
        }
    }
    try {
        if (!channel->running()) {
            channel->apply_config();
        }
        channel->speak(text, SELF_TALK_TAG, false);
    } catch (...) {
        log::warning("点击自言自语语音播报失败");
        return false;
    }
    return true;
}

bool VoiceServices::precache(const std::string& reason) {
    if (!active("voice") || !deps_.subsystem->precache_enabled()) {
        return false;
    }
    bool started = false;
    try {
        started = deps_.subsystem->start_precache();
    } catch (...) {
        log::warning("启动台词语音预缓存失败（不影响点击朗读）");
        return false;
    }
    if (started) {
        log::info(std::string("已开始后台预缓存台词语音") +
                  (reason.empty() ? std::string() : "（" + reason + "）"));
    }
    return started;
}

void VoiceServices::sync_todo() {
    if (todo_wanted()) {
        TimedService& todo = ensure_todo();
        todo.running() ? todo.apply_config() : todo.start();
        return;
    }
    if (todo_) {
        guarded("停止待办提醒服务失败", [&] { todo_->stop(); });
        // The open panel works on the service's items.
        if (!todo_panel_open_) {
            todo_.reset();
        }
    }
}

void VoiceServices::sync_chime() {
    if (chime_wanted()) {
        VoiceChannel& channel = ensure_chime();
        channel.running() ? channel.apply_config() : channel.start();
        if (chat_reply_voice_wanted()) {
            ensure_reply_reader();
        } else {
            release_reply_reader();
        }
        return;
    }
    // No new sentence enters while the channel closes.
    release_reply_reader();
    if (channel_) {
        guarded("停止语音报时服务失败", [&] { channel_->stop(); });
        channel_.reset();
    }
}

void VoiceServices::sync_festival() {
    if (festival_wanted()) {
        FestivalService& festival = ensure_festival();
        festival.running() ? festival.apply_config() : festival.start();
    } else if (festival_) {
        guarded("停止节日提醒服务失败", [&] { festival_->stop(); });
        festival_.reset();
    }
    // The festival voice keeps the shared channel alive.
    sync_chime();
}

void VoiceServices::sync_divination() {
    if (divination_wanted()) {
        ensure_divination().apply_config();
    } else if (divination_) {
        guarded("停止每日一签服务失败", [&] { divination_->shutdown(); });
        divination_.reset();
    }
}

bool VoiceServices::wanted(ReminderService service) {
    switch (service) {
        case ReminderService::Todo:
            return todo_wanted();
        case ReminderService::VoiceChime:
            return chime_wanted();
        case ReminderService::ChatReplyReader:
            return chat_reply_voice_wanted();
        case ReminderService::Festival:
            return festival_wanted();
    }
    return false;
}

void VoiceServices::create(ReminderService service) {
    switch (service) {
        case ReminderService::Todo:
            ensure_todo();
            break;
        case ReminderService::VoiceChime:
            ensure_chime();
            break;
        case ReminderService::ChatReplyReader:
            ensure_reply_reader();
            break;
        case ReminderService::Festival:
            ensure_festival();
            break;
    }
}

void VoiceServices::sync() {
    sync_todo();
    sync_festival();
    sync_chime();
    sync_divination();
}

void VoiceServices::stop(ReminderService service) {
    switch (service) {
        case ReminderService::Todo:
            if (todo_) {
                todo_->stop();
            }
            break;
        case ReminderService::VoiceChime:
            if (channel_) {
                channel_->stop();
            }
            break;
        case ReminderService::ChatReplyReader:
            release_reply_reader();
            break;
        case ReminderService::Festival:
            if (festival_) {
                festival_->stop();
            }
            break;
    }
}

void VoiceServices::trigger_voice_chime_now(const std::string& text) {
    // Its callers (the voice menu entry, the voice page's preview) exist
    // only while module `voice` is active; the chime switch is not asked.
    ensure_chime().say_now(text);
}

void VoiceServices::toggle_voice_chime() {
    if (deps_.save_flag) {
        deps_.save_flag("voice_chime_enabled", !flag("voice_chime_enabled", false));
    }
    sync_chime();
}

void VoiceServices::festival_now() {
    if (!active("festival")) {
        log::info("节日模块未激活，忽略「今日节日」请求");
        return;
    }
    ensure_festival().remind_now();
}

void VoiceServices::toggle_festival() {
    if (deps_.save_flag) {
        deps_.save_flag("festival_reminder_enabled", !flag("festival_reminder_enabled", false));
    }
    sync_festival();
}

void VoiceServices::open_todo_panel() {
    if (!active("todo")) {
        log::info("待办模块未激活，忽略「待办提醒」请求");
        return;
    }
    // The panel needs the service even while reminders are off.
    TimedService& todo = ensure_todo();
    if (todo_panel_open_) {
        deps_.subsystem->open_todo_panel(todo, {});
        return;
    }
    todo_panel_open_ = deps_.subsystem->open_todo_panel(todo, [this] { todo_panel_open_ = false; });
}

void VoiceServices::divination_draw() {
    if (!active("divination")) {
        log::info("抽签模块未激活，忽略「抽支签」请求");
        return;
    }
    DivinationService& service = ensure_divination();
    service.apply_config();
    if (!service.draw_now()) {
        guarded("抽签关闭提示气泡失败", [&] {
            if (deps_.show_bubble) {
                deps_.show_bubble("每日一签已关闭 · 设置 → 互动 · 趣味 里打开", 6000);
            }
        });
    }
}

void VoiceServices::divination_hint_on_interaction() {
    if (divination_) {
        guarded("抽签提示失败", [&] { divination_->hint_on_interaction(); });
    }
}

}  // namespace pet::voice
