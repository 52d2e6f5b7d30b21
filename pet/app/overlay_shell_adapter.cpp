#include "pet/app/overlay_shell_adapter.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "pet/app/app_shell.h"
#include "pet/app/effect_player.h"
#include "pet/app/overlay_notice_bubble.h"
#include "pet/app/overlay_presentation.h"
#include "pet/app/overlay_tray.h"
#include "pet/app/pet_instance.h"
#include "pet/app/self_talk_images.h"
#include "pet/app/settings_command_channel.h"
#include "pet/app/sprite_presenter_host.h"
#include "pet/app/sprite_self_talk.h"
#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/base/program_assets.h"
#include "pet/config/config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/media/catalogue.h"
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
// How long the bubble saying why settings did not open stays.
constexpr int SETTINGS_UNAVAILABLE_BUBBLE_MS = 6000;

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

// The pet's own settings view; the main configuration for a sprite of no
// pet.
motion::SettingReader view_of(overlay::OverlayShell& shell, motion::PetSprite& sprite,
                              const std::shared_ptr<Config>& config) {
    if (overlay::MountedPet* pet = shell.roster().pet_of(&sprite)) {
        return pet->setting_reader();
    }
    return [config](std::string_view key, const json::Json& fallback) {
        return config->get(key, fallback);
    };
}

}  // namespace

OverlayShellAdapter::OverlayShellAdapter(std::unique_ptr<overlay::OverlayShell> shell,
                                         std::shared_ptr<OverlayNoticeBubble> notices)
    : effects_(nullptr),
      shell_(std::move(shell)),
      notices_(std::move(notices)),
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
    motion::PetSprite* main = shell_->roster().main_sprite();
    overlay::ScreenHost* host = shell_->topology().host_of(main);
    if (!main || !host) {
        return {};
    }
    return main->body_rect().translated(host->overlay().geometry().topLeft());
}

bool OverlayShellAdapter::show_bubble(const std::string& text, int duration_ms) {
    return notices_ && notices_->show(QString::fromStdString(text), duration_ms);
}

void OverlayShellAdapter::set_bubble_suppressed(bool suppressed) {
    if (notices_) {
        notices_->set_bubble_suppressed(suppressed);
    }
}

double OverlayShellAdapter::scale() const {
    motion::PetSprite* main = shell_->roster().main_sprite();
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

void OverlayShellAdapter::attach_island(std::shared_ptr<overlay::IslandSurface> island) {
    shell_->attach_island(std::move(island));
}

void OverlayShellAdapter::spawn_pet() {
    shell_->roster().spawn_pet();
}

void OverlayShellAdapter::clear_spawned_pets() {
    shell_->roster().clear_spawned_pets();
}

void OverlayShellAdapter::on_about_to_quit() {
    if (self_talk_) {
        self_talk_->shutdown();
    }
    if (commands_) {
        commands_->teardown();
    }
    shell_->on_about_to_quit();
}

void OverlayShellAdapter::refresh_settings() {
    shell_->refresh_settings();
    if (self_talk_) {
        self_talk_->reload_all();
    }
}

std::vector<ScreenPets> OverlayShellAdapter::pets_on_screens() const {
    std::vector<ScreenPets> screens;
    for (overlay::ScreenHost* host : shell_->topology().hosts()) {
        ScreenPets screen;
        screen.window_visible = host->overlay().isVisible();
        for (motion::PetSprite* sprite : host->sprites()) {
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
        const motion::SettingReader read = pet->setting_reader();
        const json::Json speak = read("self_talk_speak_enabled", false);
        const json::Json show = read("click_show_self_talk", false);
        switches.push_back(
            {speak.is_boolean() && speak.get<bool>(), show.is_boolean() && show.get<bool>()});
    }
    return switches;
}

void OverlayShellAdapter::install_settings_commands(const std::filesystem::path& config_dir,
                                                    std::function<void()> reload_config) {
    overlay::OverlayShell* shell = shell_.get();
    SettingsCommandTargets targets;
    targets.clear_spawned_pets = [shell] { shell->roster().clear_spawned_pets(); };
    targets.exit_spawned_pet = [shell](int slot) {
        // The main pet is never closed this way.
        motion::PetSprite* sprite = slot > 0 ? shell->roster().sprite_for_slot(slot) : nullptr;
        return sprite && shell->roster().exit_pet(sprite);
    };
    targets.apply_settings_reset = [shell, reload = std::move(reload_config)] {
        if (reload) {
            reload();
        }
        shell->apply_settings_reset();
    };
    targets.reapply_profile = [shell, self_talk = self_talk_](int slot) {
        // A slot without a pet has nothing to apply: no pet is built for it.
        overlay::MountedPet* pet = shell->roster().pet_for_slot(slot);
        const bool applied = !pet || pet->reapply_profile();
        motion::PetSprite* sprite = shell->roster().sprite_for_slot(slot);
        if (SpriteSelfTalk* talk = sprite && self_talk ? self_talk->of(*sprite) : nullptr) {
            talk->reload();
        }
        return applied;
    };
    targets.tracked_slots = [shell] { return shell->roster().active_slots(); };
    commands_ = std::make_unique<SettingsCommandChannel>(config_dir, std::move(targets));
    commands_->install();
}

overlay::VisionPort::Request look_request(const ConfigView& config, const std::string& character) {
    chat::ChatSettings settings = config.chat_settings();
    // A copy: the key found in the credential store travels with the look
    // in memory only, never back into the settings.
    chat::ProviderConfig provider = settings.active_config();
    provider.api_key = config.resolve_api_key(provider);
    overlay::VisionPort::Request request;
    request.provider = provider.to_dict(true);
    request.system_prompt = QString::fromStdString(settings.default_system_prompt);
    request.pet_name = QString::fromStdString(config.character_display_name(character));
    return request;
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
    options.instance_id = config->instance_id();
    options.watch_session = true;
    // The shell's own notices (a missing compositor, a failed spawn) and the
    // application's go to the same bubble.
    auto notices = std::make_shared<OverlayNoticeBubble>();
    options.show_bubble = [notices](const QString& text, int duration_ms) {
        return notices->show(text, duration_ms);
    };
    options.vision_active = [] { return features::is_active("vision"); };
    options.music_active = [] { return features::is_active("music"); };
    options.music_detector = std::make_shared<LazyMusicDetector>();
    try {
        options.link_next_provider =
            app_shell.services().shared_subsystems->next_busy_animation_provider();
    } catch (const std::exception& error) {
        log::debug(std::string("overlay: 接入共享联动链失败: ") + error.what());
    }
    overlay::SpriteMenuServices menu_services;
    menu_services.config = config;
    // The overlay's entries never open a window in this process: when the
    // settings process is not opened, a bubble says why.
    menu_services.open_settings = [&app_shell, config,
                                   show = options.show_bubble](const std::string& identity) {
        try {
            if (app_shell.services().settings->open_process(identity, std::nullopt)) {
                return true;
            }
        } catch (const std::exception& error) {
            log::error(std::string("独立设置进程链路异常: ") + error.what());
        }
        const json::Json on = config->get("settings_process_isolation", true);
        const std::string reason =
            on.is_boolean() && !on.get<bool>()
                ? "config.json 里的 settings_process_isolation 被关掉了，改回 true 再点一次"
                : "独立设置进程没拉起来，稍后重试或看日志";
        log::warning("overlay: 桌宠设置未打开（" + reason + "）");
        show(QString::fromStdString("桌宠设置没打开：" + reason), SETTINGS_UNAVAILABLE_BUBBLE_MS);
        return false;
    };
    // The user's own quit asks any open settings window first.
    menu_services.quit = [&app_shell] { app_shell.request_app_quit(); };
    menu_services.show_bubble = options.show_bubble;
    // The shell is made with its options; the runner reaches it once made.
    auto made = std::make_shared<overlay::OverlayShell*>(nullptr);
    // The balance answers on the pet that asked, through its menu or a click.
    auto show_balance = [made, &app_shell](motion::PetSprite& asking) {
        if (*made) {
            app_shell.services().island->show_balance_for(asking_pet_host(**made, asking));
        }
    };
    if (app_shell.enable_chat()) {
        menu_services.show_balance = show_balance;
    }
    options.vision_request = [made, config](motion::PetSprite& asking) {
        std::string character;
        if (*made) {
            const json::Json value = view_of(**made, asking, config)("character", json::Json());
            character = value.is_string() ? value.get<std::string>() : std::string();
        }
        return look_request(*config,
                            character.empty() ? std::string(media::DEFAULT_CHARACTER) : character);
    };
    menu_services.check_update = [&app_shell] { app_shell.services().update->check(); };
    menu_services.show_weather = [made, &app_shell](motion::PetSprite& asking) {
        if (*made) {
            app_shell.services().weather->show_for(asking_pet_host(**made, asking));
        }
    };
    menu_services.vision_active = options.vision_active;
    auto effects = std::make_unique<EffectPlayer>();
    options.sound_effects = effects.get();
    auto images = std::make_shared<SelfTalkImageLoader>();
    auto self_talk = std::make_shared<SpriteSelfTalkSet>(
        [made, config, images](motion::PetSprite& sprite) -> std::unique_ptr<SpriteSelfTalk> {
            const QPointer<motion::PetSprite> pet = &sprite;
            SpriteSelfTalkDeps deps;
            // The remembered pets are mounted while the shell is made: until
            // then they read the main configuration, and are reloaded after.
            deps.view = [made, config, pet]() -> motion::SettingReader {
                if (*made && pet) {
                    return view_of(**made, *pet, config);
                }
                return [config](std::string_view key, const json::Json& fallback) {
                    return config->get(key, fallback);
                };
            };
            deps.click_texts = [config](const QString& character, const QString& animation) {
                QStringList lines;
                const json::Json bound =
                    config->click_talk_texts_for(character.toStdString(), animation.toStdString());
                if (bound.is_array()) {
                    for (const json::Json& line : bound) {
                        if (line.is_string() && !line.get<std::string>().empty()) {
                            lines.append(QString::fromStdString(line.get<std::string>()));
                        }
                    }
                }
                return lines;
            };
            deps.show_text = [made, pet](const QString& text, int duration_ms) {
                overlay::MountedPet* mounted =
                    *made && pet ? (*made)->roster().pet_of(pet) : nullptr;
                return mounted && mounted->say(text, duration_ms);
            };
            deps.show_image = [made, pet](const QImage& image, int duration_ms,
                                          double image_scale) {
                overlay::MountedPet* mounted =
                    *made && pet ? (*made)->roster().pet_of(pet) : nullptr;
                return mounted && mounted->show_image(image, duration_ms, image_scale);
            };
            deps.images = images;
            deps.image_dir = [](const QString& setting) {
                const std::filesystem::path assets = program_assets_dir();
                return resolve_self_talk_image_dir(setting, assets.parent_path(),
                                                   assets / "dev_aruv_ivi_dazo");
            };
            // Every pet's pictures are decoded at the main pet's size.
            deps.image_edge = [config] {
                const double factor =
                    config::float_or_default(config->get("self_talk_image_scale", 100), 100.0, 50.0,
                                             300.0) /
                    100.0;
                const QScreen* screen = QGuiApplication::primaryScreen();
                return self_talk_image_cache_edge(factor,
                                                  screen ? screen->devicePixelRatio() : 1.0);
            };
            deps.can_speak = [made, pet] {
                return *made && pet && pet->visible() && (*made)->pets_visible();
            };
            deps.scale = [pet] { return pet ? pet->scale() : 1.0; };
            return std::make_unique<SpriteSelfTalk>(std::move(deps));
        },
        images);
    options.pet_mounted = [self_talk](motion::PetSprite& sprite) { self_talk->on_mounted(sprite); };
    options.pet_leaving = [self_talk](motion::PetSprite& sprite) { self_talk->on_leaving(sprite); };
    options.click_reaction = [made, self_talk, show_balance, config](
                                 motion::PetSprite& sprite, const std::string& click_name) {
        if (!*made) {
            return;
        }
        const motion::SettingReader view = view_of(**made, sprite, config);
        if (config::is_truthy(view("click_show_balance", json::Json(false)))) {
            show_balance(sprite);
        } else if (config::is_truthy(view("click_show_self_talk", json::Json(false)))) {
            self_talk->show_click_line(sprite, QString::fromStdString(click_name));
        }
    };
    options.menu_services = menu_services;
    auto shell = std::make_unique<overlay::OverlayShell>(std::move(options));
    *made = shell.get();
    self_talk->reload_all();
    overlay::OverlayShell& shell_ref = *shell;
    auto adapter = std::make_unique<OverlayShellAdapter>(std::move(shell), std::move(notices));
    adapter->keep_sound_effects(std::move(effects));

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
    tray.open_settings = menu_services.open_settings;
    tray.quit = menu_services.quit;
    adapter->set_self_talk(self_talk);
    adapter->install_settings_commands(config->dir(), [config] { config->reload(); });
    adapter->set_tray(std::make_unique<OverlayTray>(shell_ref, std::move(tray)));
    adapter->set_menu_warmer([&shell_ref, menu_services] {
        if (motion::PetSprite* main = shell_ref.roster().main_sprite()) {
            overlay::SpriteMenuHost host(shell_ref, *main, menu_services);
            menu::warm_context_menu(host);
        }
    });
    return adapter;
}

}  // namespace pet::app
