#include "pet/app/pet_instance.h"

#include <exception>
#include <utility>

#include <QString>
#include <QTimer>

#include "pet/app/app_shell.h"
#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/config/slot_routed_config.h"
#include "pet/media/catalogue.h"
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

bool flag(const ConfigView& config, const char* key, bool default_value) {
    return config::bool_or_default(config.get(key, default_value), default_value);
}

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
    return config::value_as_text(config_->get("character", std::string(media::DEFAULT_CHARACTER)));
}

std::unique_ptr<media::ClipLibrary> PetInstance::create_library(const std::string& character_id) {
    LibraryRequest request;
    request.character_id = character_id;
    const std::string policy = config::value_as_text(config_->get("media_prewarm", "balanced"));
    request.prewarm_policy = policy.empty() ? "balanced" : policy;
    request.first_frame_budget =
        config::int_or_default(config_->get("first_frame_cache_max_mb", 8), 8, 0, 1e9) * 1024 *
        1024;
    // The power-saving switch keeps background decoding off.
    request.prewarm_enabled = !flag(*config_, "idle_low_fps_enabled", false);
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
        shell_.services().build_tray_for_window(*window);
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
    shell_.services().rewire_shared_subsystems();
    if (retired->window) {
        retired->window->hide_quietly();
        QTimer::singleShot(0, &timers_, [retired] {});
    }
    return *win_;
}

void PetInstance::wire_window(PetWindowPort& window) {
    // The services outlive every window: the shell holds them.
    AppServices* services = &shell_.services();
    const bool chat = enable_chat();
    PetWindowCallbacks& c = window.callbacks();
    c = PetWindowCallbacks{};
    c.on_switch_character = [services](const std::string& id) { services->switch_character(id); };
    c.chat_build_capable = chat_build_capable();
    if (chat) {
        c.on_open_chat = [this] { open_chat(); };
        c.on_open_quick_chat = [this] { open_quick_chat(); };
        c.on_open_chat_settings = [this] { open_chat_settings(); };
        c.on_show_balance = [services] { services->show_balance(); };
        c.on_look_synced = [services](const std::string& question, const std::string& reply) {
            services->sync_look_to_chat(question, reply);
        };
        if (window.offers_look_at_screen()) {
            c.on_look_screen = [&window] { window.look_at_screen(); };
        }
    }
    c.on_show_weather = [services] { services->show_weather(); };
    c.on_check_update = [services] { services->check_update(); };
    c.screen_capture_island = [services] { return services->island_window_exists(); };
    c.on_open_modern_settings = [this](const std::optional<std::string>& page) {
        open_modern_settings(page);
    };
    c.hidden_bubble_redirect = [services](const std::string& text) {
        return services->island_feedback_bubble(text);
    };
    c.island_feedback_available = [services] { return services->island_feedback_available(); };
    c.on_spawn_pet = [services] { services->spawn_pet(); };
    if (slot_ == 0) {
        c.on_clear_spawned_pets = [services] { services->clear_spawned_pets(); };
    }
    c.on_settings_reset = [services, identity = config_->instance_id()] {
        services->apply_settings_reset(identity);
    };
    c.on_open_todo_panel = [services] { services->open_todo_panel(); };
    c.on_network_info = [services] { services->open_network_info(); };
    c.on_voice_chime_now = [services] { services->trigger_voice_chime_now(); };
    c.on_toggle_voice_chime = [services] { services->toggle_voice_chime(); };
    c.on_self_talk_speak = [services](const std::string& text) { services->speak_self_talk(text); };
    c.on_festival_now = [services] { services->trigger_festival_now(); };
    c.on_toggle_festival = [services] { services->toggle_festival_reminder(); };
    c.on_divination_draw = [services] { services->trigger_divination_draw(); };
    c.on_user_interaction = [services] { services->divination_hint_on_interaction(); };
    c.on_restore_fun_windows = [services] { services->restore_fun_windows(); };
    c.on_hidden = [this] { notify_pet_hidden(); };
    c.on_exit_window = [this] {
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
    const std::string style = config::value_as_text(config_->get("chat_ui_style", "modern"));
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
            shell_.services().open_chat_window(style, host);
        }
    });
}

void PetInstance::open_quick_chat() {
    if (!enable_chat()) {
        return;
    }
    AppServices& services = shell_.services();
    // On the next turn: never build a window inside the menu's own handler.
    if (!services.any_pet_visible() && services.island_chat_available()) {
        QTimer::singleShot(0, &timers_, [&services] { services.open_island_chat(); });
        return;
    }
    QTimer::singleShot(0, &timers_, [this] {
        if (!win_) {
            shell_.services().open_quick_chat(shell_.overlay_shell());
            return;
        }
        open_after_popup("quick-chat", [this] {
            if (win_) {
                shell_.services().open_quick_chat(win_.get());
            }
        });
    });
}

void PetInstance::open_chat_settings() {
    if (!enable_chat()) {
        return;
    }
    chat_settings_open_ = shell_.services().open_chat_settings() || chat_settings_open_;
    update_bubble_suppression_for_settings();
}

void PetInstance::open_modern_settings(const std::optional<std::string>& page) {
    try {
        if (shell_.services().open_settings_process(config_->instance_id(), page)) {
            return;
        }
    } catch (const std::exception& error) {
        log::error(std::string("独立设置进程链路异常，回退进程内设置页: ") + error.what());
    }
    in_process_settings_open_ = shell_.services().open_in_process_settings(page);
    update_bubble_suppression_for_settings();
}

void PetInstance::on_chat_settings_finished() {
    chat_settings_open_ = false;
    update_bubble_suppression_for_settings();
}

void PetInstance::on_modern_settings_finished() {
    in_process_settings_open_ = false;
    update_bubble_suppression_for_settings();
    AppServices& services = shell_.services();
    services.settings_changed_externally();
    services.precache_self_talk_voice("设置保存后");
}

void PetInstance::update_bubble_suppression_for_settings() {
    if (!win_) {
        return;
    }
    win_->set_bubble_suppressed(in_process_settings_open_ || chat_settings_open_ ||
                                shell_.services().settings_process_active());
}

// --- autostart and the hidden notice --------------------------------------

bool PetInstance::set_autostart(bool on, PetHost* window) {
    const bool written = shell_.services().write_autostart(on);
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
    if (!flag(*config_, "autostart_wanted", false) || !win_ ||
        shell_.services().autostart_entry_exists()) {
        return;
    }
    win_->show_bubble("检测到开机自启已被系统或安全软件关闭，可在设置中重新启用。",
                      AUTOSTART_DISABLED_BUBBLE_MS);
}

void PetInstance::notify_pet_hidden() {
    AppServices& services = shell_.services();
    services.sync_island();
    if (!shell_.has_tray()) {
        return;
    }
    // The Dock icon and its hide switch exist on macOS only.
    services.show_tray_message("桌宠已隐藏", "点击托盘图标或 Dock 图标即可恢复。",
                               PET_HIDDEN_MESSAGE_MS);
}

}  // namespace pet::app
