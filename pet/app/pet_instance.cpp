#include "pet/app/pet_instance.h"

#include <exception>
#include <utility>

#include <QString>
#include <QTimer>

#include "pet/app/app_shell.h"
#include "pet/base/logging.h"
#include "pet/config/slot_routed_config.h"
#include "pet/config/typed_config_read.h"
#include "pet/media/clip_library.h"
#include "pet/media/movie_library.h"
#include "pet/media/shared_first_frames.h"

namespace pet::app {
namespace {

// A popup menu is normally gone within a frame or two of the click.
constexpr int POPUP_RETRY_MS = 50;
constexpr int AUTOSTART_FAILED_BUBBLE_MS = 6000;
constexpr int AUTOSTART_DISABLED_BUBBLE_MS = 7000;
constexpr int PET_HIDDEN_MESSAGE_MS = 4000;

}  // namespace

std::unique_ptr<media::ClipLibrary> make_movie_library(const LibraryRequest& request) {
    media::set_first_frame_budget(request.first_frame_budget);
    media::MovieLibraryOptions options;
    options.character_id = request.character_id;
    options.prewarm_policy = request.prewarm_policy;
    options.prewarm_enabled = request.prewarm_enabled;
    auto library = std::make_unique<media::MovieLibrary>(nullptr, std::move(options));
    library->schedule_high_priority_warm();
    library->schedule_low_priority_warm();
    library->maybe_provision_frameseq();
    return library;
}

PetInstance::PetInstance(AppShell& shell, std::shared_ptr<SlotRoutedConfig> config, int slot)
    : shell_(shell), config_(std::move(config)), slot_(slot) {}

PetInstance::~PetInstance() = default;

bool PetInstance::enable_chat() const {
    return shell_.enable_chat();
}

bool PetInstance::chat_build_capable() const {
    return shell_.chat_build_capable();
}

std::string PetInstance::character() const {
    return config::read_setting(*config_, config::keys::CHARACTER);
}

std::unique_ptr<media::ClipLibrary> PetInstance::create_library(const std::string& character_id) {
    LibraryRequest request;
    request.character_id = character_id;
    request.prewarm_policy = config::read_setting(*config_, config::keys::MEDIA_PREWARM);
    request.first_frame_budget =
        config::read_setting(*config_, config::keys::FIRST_FRAME_CACHE_MAX_MB) * 1024 * 1024;
    // The power-saving switch keeps background decoding off.
    request.prewarm_enabled = !config::read_setting(*config_, config::keys::IDLE_LOW_FPS_ENABLED);
    auto library = shell_.deps().make_library(request);
    shell_.schedule_music_player_warm();
    log::info(QString("素材加载完成：%1 %2 段动画")
                  .arg(QString::fromStdString(character_id))
                  .arg(library->names().size())
                  .toStdString());
    return library;
}

PetWindowPort& PetInstance::build_window(const std::string& character_id,
                                         std::unique_ptr<media::ClipLibrary> library,
                                         bool with_tray) {
    if (!library) {
        library = create_library(character_id);
    }
    std::unique_ptr<PetWindowPort> window = shell_.deps().make_pet_window(*this, *library);
    wire_window(*window);
    window->install_drop_handlers();
    window->show();
    if (with_tray) {
        shell_.services().tray->build_for_window(*window);
    }
    // The old window may be inside one of its own callbacks: it goes on the
    // next turn of the event loop, with the library it draws from.
    struct Retired {
        std::unique_ptr<media::ClipLibrary> library;
        std::unique_ptr<PetWindowPort> window;  // goes first: it draws from the library
    };
    auto retired = std::make_shared<Retired>(Retired{std::move(library_), std::move(win_)});
    win_ = std::move(window);
    library_ = std::move(library);
    shell_.services().shared_subsystems->rewire();
    if (retired->window) {
        retired->window->hide_quietly();
        QTimer::singleShot(0, &timers_, [retired] {});
    }
    return *win_;
}

void PetInstance::close_window() {
    if (!win_) {
        return;
    }
    // Closed from its own exit entry: the window goes on the next turn of
    // the event loop, once its callback has returned.
    std::shared_ptr<PetWindowPort> closed(std::move(win_));
    closed->hide_quietly();
    QTimer::singleShot(0, &timers_, [closed] {});
    // The shared agent link and watcher stop addressing the closed window
    // and keep running for the next one.
    shell_.services().shared_subsystems->rewire();
}

void PetInstance::wire_window(PetWindowPort& window) {
    // The services outlive every window: the shell holds them.
    AppServices& services = shell_.services();
    const bool chat = enable_chat();
    PetActions& actions = window.actions();
    PetWindowHooks& hooks = window.hooks();
    actions.clear();
    hooks = PetWindowHooks{};
    hooks.switch_character = [roster = services.roster](const std::string& id) {
        roster->switch_character(id);
    };
    hooks.chat_build_capable = chat_build_capable();
    if (chat) {
        actions.set(action_id::CHAT, [this] { open_chat(); });
        hooks.open_quick_chat = [this] { open_quick_chat(); };
        hooks.open_chat_settings = [this] { open_chat_settings(); };
        actions.set(action_id::BALANCE, [island = services.island] { island->show_balance(); });
        hooks.look_synced = [chat_port = services.chat](const std::string& question,
                                                        const std::string& reply) {
            chat_port->sync_look_to_chat(question, reply);
        };
        if (window.offers_look_at_screen()) {
            actions.set(action_id::LOOK_SCREEN, [&window] { window.look_at_screen(); });
        }
    }
    actions.set(action_id::WEATHER, [weather = services.weather] { weather->show(); });
    actions.set(action_id::CHECK_UPDATE, [update = services.update] { update->check(); });
    hooks.screen_capture_island = [island = services.island] { return island->window_exists(); };
    hooks.open_modern_settings = [this](const std::optional<std::string>& page) {
        open_modern_settings(page);
    };
    actions.set(action_id::MODERN_SETTINGS, [this] { open_modern_settings(std::nullopt); });
    hooks.hidden_bubble_redirect = [island = services.island](const std::string& text) {
        return island->feedback_bubble(text);
    };
    hooks.island_feedback_available = [island = services.island] {
        return island->feedback_available();
    };
    actions.set(action_id::SPAWN_PET, [this] { shell_.spawn_pet(); });
    if (slot_ == 0) {
        actions.set(action_id::CLEAR_SPAWNED_PETS, [this] { shell_.clear_spawned_pets(); });
    }
    hooks.settings_reset = [settings = services.settings, identity = config_->instance_id()] {
        settings->apply_reset(identity);
    };
    const auto& reminders = services.reminders;
    actions.set(action_id::TODO_PANEL, [reminders] { reminders->open_todo_panel(); });
    actions.set(action_id::NETWORK_INFO,
                [island = services.island] { island->open_network_info(); });
    actions.set(action_id::VOICE_CHIME_NOW, [reminders] { reminders->voice_chime_now(); });
    actions.set(action_id::VOICE_CHIME_TOGGLE, [reminders] { reminders->toggle_voice_chime(); });
    hooks.self_talk_speak = [speech = services.speech](const std::string& text) {
        speech->speak_self_talk(text);
    };
    actions.set(action_id::FESTIVAL_NOW, [reminders] { reminders->festival_now(); });
    actions.set(action_id::FESTIVAL_TOGGLE, [reminders] { reminders->toggle_festival(); });
    actions.set(action_id::DIVINATION_DRAW, [reminders] { reminders->divination_draw(); });
    hooks.user_interaction = [reminders] { reminders->divination_hint_on_interaction(); };
    hooks.restore_fun_windows = [roster = services.roster] { roster->restore_fun_windows(); };
    hooks.hidden = [this] { notify_pet_hidden(); };
    hooks.exit_window = [this] {
        if (win_) {
            shell_.on_window_exit_requested(*this);
        }
    };
}

// --- chat and dialogs ----------------------------------------------------

void PetInstance::open_after_popup(const std::string& key, std::function<void()> open) {
    if (!shell_.deps().popup_active()) {
        pending_opens_.erase(key);
        open();
        return;
    }
    if (!pending_opens_.insert(key).second) {
        return;  // a retry is already scheduled
    }
    retry_after_popup(key, std::move(open));
}

void PetInstance::retry_after_popup(const std::string& key, std::function<void()> open) {
    QTimer::singleShot(POPUP_RETRY_MS, &timers_, [this, key, open = std::move(open)] {
        if (shell_.deps().popup_active()) {
            retry_after_popup(key, open);
            return;
        }
        pending_opens_.erase(key);
        open();
    });
}

PetHost* PetInstance::chat_host() const {
    if (win_) {
        return win_.get();
    }
    return shell_.overlay_shell();
}

void PetInstance::open_chat() {
    const std::string style = config::read_setting(*config_, config::keys::CHAT_UI_STYLE);
    if (style == "classic") {
        open_legacy_chat();
    } else {
        open_modern_chat();
    }
}

void PetInstance::open_legacy_chat() {
    open_chat_style(ChatStyle::Classic, "legacy-chat");
}

void PetInstance::open_modern_chat() {
    open_chat_style(ChatStyle::Modern, "modern-chat");
}

void PetInstance::open_chat_style(ChatStyle style, const char* key) {
    if (!enable_chat() || chat_host() == nullptr) {
        return;
    }
    open_after_popup(key, [this, style] {
        if (PetHost* host = chat_host()) {
            shell_.services().chat->open_window(style, host);
        }
    });
}

void PetInstance::open_quick_chat() {
    if (!enable_chat()) {
        return;
    }
    IslandPort& island = *shell_.services().island;
    // On the next turn: never build a window inside the menu's own handler.
    if (!island.any_pet_visible() && island.chat_available()) {
        QTimer::singleShot(0, &timers_, [&island] { island.open_chat(); });
        return;
    }
    QTimer::singleShot(0, &timers_, [this] {
        if (!win_) {
            shell_.services().chat->open_quick_chat(shell_.overlay_shell());
            return;
        }
        open_after_popup("quick-chat", [this] {
            if (win_) {
                shell_.services().chat->open_quick_chat(win_.get());
            }
        });
    });
}

void PetInstance::open_chat_settings() {
    if (!enable_chat()) {
        return;
    }
    ChatPort& chat = *shell_.services().chat;
    chat_settings_open_ =
        chat.open_settings([this] { on_chat_settings_finished(); }) || chat_settings_open_;
    update_bubble_suppression_for_settings();
    open_after_popup("chat-settings", [this] { shell_.services().chat->present_settings(); });
}

void PetInstance::open_modern_settings(const std::optional<std::string>& page) {
    try {
        if (shell_.services().settings->open_process(config_->instance_id(), page)) {
            return;
        }
    } catch (const std::exception& error) {
        log::error(std::string("独立设置进程链路异常，回退进程内设置页: ") + error.what());
    }
    in_process_settings_open_ = shell_.services().settings->open_in_process(page);
    update_bubble_suppression_for_settings();
}

void PetInstance::on_chat_settings_finished() {
    chat_settings_open_ = false;
    update_bubble_suppression_for_settings();
}

void PetInstance::on_modern_settings_finished() {
    in_process_settings_open_ = false;
    update_bubble_suppression_for_settings();
    shell_.services().settings->changed_externally();
    shell_.services().speech->precache_self_talk_voice("设置保存后");
}

void PetInstance::update_bubble_suppression_for_settings() {
    if (!win_) {
        return;
    }
    win_->set_bubble_suppressed(in_process_settings_open_ || chat_settings_open_ ||
                                shell_.services().settings->process_active());
}

// --- autostart and the hidden notice --------------------------------------

bool PetInstance::set_autostart(bool on, PetHost* window) {
    const bool written = shell_.services().autostart->write(on);
    config_->set("autostart_wanted", on);
    config_->save();
    PetHost* host = window ? window : win_.get();
    if (!written && host) {
        host->show_bubble("开机自启写入失败，请检查系统登录项或安全软件设置。",
                          AUTOSTART_FAILED_BUBBLE_MS);
    }
    return written;
}

void PetInstance::check_autostart_wanted() {
    if (!config::read_setting(*config_, config::keys::AUTOSTART_WANTED) || !win_ ||
        shell_.services().autostart->entry_exists()) {
        return;
    }
    win_->show_bubble("检测到开机自启已被系统或安全软件关闭，可在设置中重新启用。",
                      AUTOSTART_DISABLED_BUBBLE_MS);
}

void PetInstance::notify_pet_hidden() {
    AppServices& services = shell_.services();
    services.island->sync();
    if (!shell_.has_tray()) {
        return;
    }
    // The Dock icon and its hide switch exist on macOS only.
    services.tray->show_message("桌宠已隐藏", "点击托盘图标或 Dock 图标即可恢复。",
                                PET_HIDDEN_MESSAGE_MS);
}

}  // namespace pet::app
