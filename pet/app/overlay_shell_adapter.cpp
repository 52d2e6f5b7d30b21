#include "pet/app/overlay_shell_adapter.h"

#include <QTimer>

#include "pet/app/app_pet_services.h"
#include "pet/app/app_shell.h"
#include "pet/app/config_folder_watch.h"
#include "pet/app/effect_player.h"
#include "pet/app/island_wall_bridge.h"
#include "pet/app/overlay_notice_bubble.h"
#include "pet/app/overlay_presentation.h"
#include "pet/app/overlay_tray.h"
#include "pet/app/pet_instance.h"
#include "pet/app/quick_chat_wiring.h"
#include "pet/app/settings_command_channel.h"
#include "pet/app/vision_port.h"
#include "pet/base/logging.h"
#include "pet/config/config.h"
#include "pet/config/slot_routed_config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/menu/context_menu_pipeline.h"
#include "pet/music/mpris_music_detector.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/pet_roster.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/screen_topology.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/sprite_menu_host.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::app {

namespace {

constexpr int MENU_WARM_DELAY_MS = 1500;

// The session bus is first reached when singing first asks: pets that never
// sing open no bus connection (and never make one be launched).
class LazyMusicDetector final : public music::MusicDetector {
  public:
    void set_browser_media_enabled(bool on) override {
        browser_ = on;
        if (detector_) {
            detector_->set_browser_media_enabled(on);
        }
    }
    bool is_music_playing() override {
        if (!detector_) {
            detector_ = std::make_unique<music::MprisMusicDetector>();
            detector_->set_browser_media_enabled(browser_);
        }
        return detector_->is_music_playing();
    }

  private:
    bool browser_ = false;
    std::unique_ptr<music::MprisMusicDetector> detector_;
};

}  // namespace

OverlayShellAdapter::OverlayShellAdapter(std::unique_ptr<overlay::OverlayShell> shell,
                                         std::shared_ptr<OverlayNoticeBubble> notices,
                                         std::shared_ptr<AppPetServices> services)
    : effects_(nullptr),
      shell_(std::move(shell)),
      notices_(std::move(notices)),
      services_(std::move(services)),
      presentation_(std::make_unique<OverlayPresentation>(*shell_)) {
    if (notices_) {
        notices_->attach(shell_.get());
    }
}

OverlayShellAdapter::~OverlayShellAdapter() {
    // The tray refers to the shell.
    tray_.reset();
}

PresentationTarget* OverlayShellAdapter::presentation_target() {
    return presentation_.get();
}

void OverlayShellAdapter::set_tray(std::unique_ptr<OverlayTray> tray) {
    tray_ = std::move(tray);
}

bool OverlayShellAdapter::has_tray() const {
    return tray_ && tray_->has_tray();
}

bool OverlayShellAdapter::is_visible() const {
    for (overlay::ScreenHost* host : shell_->topology().hosts()) {
        if (host->overlay().isVisible()) {
            return true;
        }
    }
    return false;
}

QRect OverlayShellAdapter::visible_content_rect() const {
    sprite::PetSprite* main = shell_->roster().main_sprite();
    overlay::ScreenHost* host = shell_->topology().host_of(main);
    if (!main || !host) {
        return {};
    }
    return main->body_rect().translated(host->overlay().geometry().topLeft());
}

QRect OverlayShellAdapter::overlay_geometry() const {
    overlay::ScreenHost* host = shell_->topology().host_of(shell_->roster().main_sprite());
    return host ? host->overlay().geometry() : QRect();
}

QPixmap OverlayShellAdapter::icon_pixmap(int size) const {
    sprite::PetSprite* main = shell_->roster().main_sprite();
    if (!main) {
        return {};
    }
    const std::optional<QPixmap> frame = overlay::sprite_current_pixmap(*main);
    return frame ? overlay::crop_icon_pixmap(*frame, size) : QPixmap();
}

OverlayShellPort::MainPetMoves OverlayShellAdapter::main_pet_moves() const {
    sprite::PetSprite* main = shell_->roster().main_sprite();
    overlay::ScreenHost* host = shell_->topology().host_of(main);
    if (!main || !host) {
        return {};
    }
    return {main, &host->overlay()};
}

bool OverlayShellAdapter::show_bubble(const std::string& text, int duration_ms) {
    return notices_ && notices_->show(QString::fromStdString(text), duration_ms);
}

bool OverlayShellAdapter::show_bubble(const std::string& text, int duration_ms,
                                      const std::string& subtitle, bool rich) {
    return notices_ && notices_->show(QString::fromStdString(text), duration_ms,
                                      QString::fromStdString(subtitle), rich);
}

void OverlayShellAdapter::set_bubble_suppressed(bool suppressed) {
    if (notices_) {
        notices_->set_bubble_suppressed(suppressed);
    }
}

double OverlayShellAdapter::scale() const {
    sprite::PetSprite* main = shell_->roster().main_sprite();
    return main ? main->scale() : 1.0;
}

void OverlayShellAdapter::start() {
    // The tray's recovery window first: without a window manager the pets'
    // windows, mapped later, lie above it.
    if (tray_) {
        tray_->start();
    }
    shell_->start();
    if (menu_warmer_) {
        QTimer::singleShot(MENU_WARM_DELAY_MS, shell_.get(), std::move(menu_warmer_));
        menu_warmer_ = nullptr;
    }
}

bool OverlayShellAdapter::select_slot(int slot) {
    return shell_->select_slot(slot);
}

bool OverlayShellAdapter::announce_slot0_profile_problem(const std::string& diagnosis) {
    // The text names the damaged file and the explicit recovery entry; the
    // profile itself is never touched here.
    return show_bubble(diagnosis + "\n可用托盘/恢复窗的「生成 / 恢复 slot0」再试。",
                       NOTICE_BUBBLE_MS);
}

void OverlayShellAdapter::keep_sound_effects(std::unique_ptr<overlay::SoundEffects> effects) {
    effects_ = std::move(effects);
}

void OverlayShellAdapter::look_at_screen() {
    // The main pet looks.
    shell_->reactions().look().look_at_screen(nullptr);
}

bool OverlayShellAdapter::open_quick_chat() {
    return shell_->open_quick_chat(nullptr);
}

void OverlayShellAdapter::save_quick_chat() {
    shell_->save_quick_chat();
}

void OverlayShellAdapter::attach_island(std::shared_ptr<overlay::IslandSurface> island) {
    shell_->attach_island(std::move(island));
}

void OverlayShellAdapter::spawn_pet() {
    shell_->roster().spawn_pet();
}

void OverlayShellAdapter::clear_spawned_pets() {
    shell_->roster().clear_spawned_pets();
}

void OverlayShellAdapter::set_file_interpret_offer(
    std::function<void(const QStringList& paths)> offer) {
    shell_->set_file_interpret_offer(std::move(offer));
}

void OverlayShellAdapter::on_about_to_quit() {
    if (commands_) {
        commands_->teardown();
    }
    shell_->on_about_to_quit();
}

void OverlayShellAdapter::refresh_settings() {
    shell_->refresh_settings();
}

std::vector<ScreenPets> OverlayShellAdapter::pets_on_screens() const {
    std::vector<ScreenPets> screens;
    for (overlay::ScreenHost* host : shell_->topology().hosts()) {
        ScreenPets screen;
        screen.window_visible = host->overlay().isVisible();
        for (sprite::PetSprite* sprite : host->sprites()) {
            screen.sprites.push_back(sprite->visible());
        }
        screens.push_back(std::move(screen));
    }
    return screens;
}

void OverlayShellAdapter::set_pets_visible(bool visible) {
    shell_->set_pet_visible(visible);
}

void OverlayShellAdapter::show_every_pet() {
    for (const auto& pet : shell_->roster().pets()) {
        pet->set_visible(true);
    }
}

void OverlayShellAdapter::toggle_pets_visible() {
    shell_->toggle_pet_visible();
}

std::vector<PetVoiceSwitches> OverlayShellAdapter::pet_voice_switches() const {
    std::vector<PetVoiceSwitches> switches;
    for (const auto& pet : shell_->roster().pets()) {
        const SettingReader read = pet->setting_reader();
        const json::Json speak = read("self_talk_speak_enabled", false);
        const json::Json show = read("click_show_self_talk", false);
        switches.push_back(
            {speak.is_boolean() && speak.get<bool>(), show.is_boolean() && show.get<bool>()});
    }
    return switches;
}

void OverlayShellAdapter::install_settings_commands(
    std::shared_ptr<ConfigFolderWatch> config_folder, std::function<void()> reload_config) {
    overlay::OverlayShell* shell = shell_.get();
    SettingsCommandTargets targets;
    targets.clear_spawned_pets = [shell] { shell->roster().clear_spawned_pets(); };
    targets.exit_spawned_pet = [shell](int slot) {
        // The main pet is never closed this way.
        sprite::PetSprite* sprite = slot > 0 ? shell->roster().sprite_for_slot(slot) : nullptr;
        return sprite && shell->roster().exit_pet(sprite);
    };
    targets.apply_settings_reset = [shell, reload = std::move(reload_config)] {
        if (reload) {
            reload();
        }
        shell->apply_settings_reset();
    };
    targets.reapply_profile = [shell](int slot) {
        // A slot without a pet has nothing to apply: no pet is built for it.
        overlay::MountedPet* pet = shell->roster().pet_for_slot(slot);
        return !pet || pet->reapply_profile();
    };
    targets.tracked_slots = [shell] { return shell->roster().active_slots(); };
    commands_ =
        std::make_unique<SettingsCommandChannel>(std::move(config_folder), std::move(targets));
    commands_->install();
}

std::unique_ptr<OverlayShellPort> make_overlay_shell(AppShell& app_shell) {
    const std::shared_ptr<Config> config = app_shell.config();
    overlay::OverlayShellOptions options;
    options.config = [config](std::string_view key, const json::Json& fallback) {
        return config->get(key, fallback);
    };
    options.cross_screen_feature = features::is_active("cross_screen");
    options.config_dir = config->dir();
    options.active_slots = app_shell.active_pet_slots();
    if (app_shell.slot0_profile_unusable()) {
        options.slot0_diagnosis = QString::fromStdString(app_shell.slot0_profile_diagnosis());
    }
    // Every pet's library, the main pet's and each further pet's, is made
    // by the main pet instance, which reads the prewarm policy, the
    // first-frame budget and the power-saving switch at each call.
    options.load_library = [&instance = app_shell.instance()](const std::string& id) {
        return instance.create_library(id);
    };
    options.decode_hub = &app_shell.decode_hub();
    options.instance_id = config->instance_id();
    options.watch_session = true;
    // The shell's own notices (a missing compositor, a failed spawn) and the
    // application's go to the same bubble.
    auto notices = std::make_shared<OverlayNoticeBubble>();
    options.show_bubble = [notices](const QString& text, int duration_ms) {
        return notices->show(text, duration_ms);
    };
    options.vision = std::make_shared<AppVisionPort>();
    options.island_bridge = island_wall_factory();
    // The chat port is read at each look: the chat engine's replaces the
    // default one after the shell is made.
    const auto options_look_synced = [&app_shell](const QString& question, const QString& reply) {
        app_shell.services().chat->sync_look_to_chat(question.toStdString(), reply.toStdString());
    };
    options.look_synced = options_look_synced;
    options.music_active = [] { return features::is_active("music"); };
    options.music_detector = std::make_shared<LazyMusicDetector>();
    try {
        options.link_next_provider =
            app_shell.services().shared_subsystems->next_busy_animation_provider();
    } catch (const std::exception& error) {
        log::debug(std::string("overlay: 接入共享联动链失败: ") + error.what());
    }
    auto effects = std::make_unique<EffectPlayer>();
    options.sound_effects = effects.get();
    options.config_store = config;
    if (app_shell.enable_chat()) {
        options.quick_chat = quick_chat_factory(app_shell.instance().config());
        options.open_full_chat = [&app_shell] { app_shell.instance().open_chat(); };
        options.main_character_changed = [&app_shell](const std::string& character_id) {
            app_shell.services().island->main_character_changed(character_id);
        };
    }
    // The shell first, then what its pets reach outside it.
    auto shell = std::make_unique<overlay::OverlayShell>(std::move(options));
    overlay::OverlayShell& shell_ref = *shell;
    auto services = std::make_shared<AppPetServices>(app_shell, shell_ref);
    shell_ref.set_services(services);
    auto adapter =
        std::make_unique<OverlayShellAdapter>(std::move(shell), std::move(notices), services);
    adapter->keep_sound_effects(std::move(effects));
    OverlayPresentation::Hooks presentation;
    presentation.look_synced = options_look_synced;
    presentation.mouse_through = [config] {
        const json::Json on = config->get("mouse_through", false);
        return on.is_boolean() && on.get<bool>();
    };
    adapter->presentation().set_hooks(std::move(presentation));

    OverlayTrayDeps tray;
    tray.config_dir = config->dir();
    tray.slot0_diagnosis = [&app_shell] {
        return QString::fromStdString(app_shell.slot0_profile_diagnosis());
    };
    tray.mouse_through = [config] {
        const json::Json on = config->get("mouse_through", false);
        return on.is_boolean() && on.get<bool>();
    };
    tray.set_mouse_through = [config, &shell_ref](bool on) {
        config->set("mouse_through", on);
        config->save();
        // The shell joins the user's switch with the hidden-cursor one.
        shell_ref.refresh_settings();
    };
    tray.autostart = [&app_shell] { return app_shell.services().autostart->entry_exists(); };
    tray.set_autostart = [&app_shell](bool on) { app_shell.instance().set_autostart(on); };
    tray.open_settings = [services](const std::string& identity) {
        services->open_settings(identity);
    };
    tray.quit = [services] { services->quit(); };
    // Services made without the program's folder watch (a test's) get one.
    std::shared_ptr<ConfigFolderWatch> config_folder = app_shell.services().config_folder;
    if (!config_folder) {
        config_folder = std::make_shared<ConfigFolderWatch>(config->dir());
    }
    adapter->install_settings_commands(std::move(config_folder), [config] { config->reload(); });
    adapter->set_tray(std::make_unique<OverlayTray>(shell_ref, std::move(tray)));
    adapter->set_menu_warmer([&shell_ref, config] {
        if (sprite::PetSprite* main = shell_ref.roster().main_sprite()) {
            overlay::SpriteMenuHost host(shell_ref, *main, config);
            menu::warm_context_menu(host);
        }
    });
    return adapter;
}

}  // namespace pet::app
