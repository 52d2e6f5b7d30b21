#include "pet/app/pet_main.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <QApplication>
#include <QString>

#include <unistd.h>

#include "pet/agent_host/host_listener_check.h"
#include "pet/app/agent_host_autostart.h"
#include "pet/app/agent_host_ports.h"
#include "pet/app/app_agent_link.h"
#include "pet/app/app_shell.h"
#include "pet/app/application_icon.h"
#include "pet/app/autostart.h"
#include "pet/app/chat_replies_port.h"
#include "pet/app/chat_reply_voice.h"
#include "pet/app/chat_windows_port.h"
#include "pet/app/command_line.h"
#include "pet/app/config_file_watcher.h"
#include "pet/app/desktop_ports.h"
#include "pet/app/instance_gate.h"
#include "pet/app/island_subsystem.h"
#include "pet/app/island_wiring.h"
#include "pet/app/overlay_shell_adapter.h"
#include "pet/app/pet_log_file.h"
#include "pet/app/proactive_watcher.h"
#include "pet/app/process_environment.h"
#include "pet/app/quiet_state_ports.h"
#include "pet/app/quit_on_signals.h"
#include "pet/app/settings_process.h"
#include "pet/app/settings_process_broker.h"
#include "pet/app/shared_subsystems.h"
#include "pet/app/uninstall_cleanup.h"
#include "pet/app/update_checks.h"
#include "pet/app/voice_ports.h"
#include "pet/app/weather_entry.h"
#include "pet/base/build_variant.h"
#include "pet/base/data_dir.h"
#include "pet/base/logging.h"
#include "pet/base/perf_stats.h"
#include "pet/config/config.h"
#include "pet/config/slot_routed_config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/coordination/feature_catalogue.h"
#include "pet/coordination/render_topology.h"
#include "pet/desktop/memory_trim_service.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/island/balance_checks.h"
#include "pet/island/tier_settings.h"
#include "pet/media/catalogue.h"
#include "pet/menu/menu_feature_gate.h"
#include "pet/menu/menu_services.h"
#include "pet/overlay/sprite_menu_host.h"
#include "pet/phrases/phrase_presets.h"
#include "pet/platform/native_window_api.h"
#include "pet/profiles/legacy_spawn_migration.h"
#include "pet/profiles/runtime_markers.h"
#include "pet/profiles/slot0_migration.h"

namespace pet::app {
namespace {

// The avatar the island asks of the main pet, cropped as the tray does.
constexpr int ISLAND_ICON_PX = 64;

const char* STARTUP_ERROR_TITLE = "kyv-pet-standalone";

int run_settings_process(int argc, char** argv, const Arguments& arguments) {
    const auto instance = check_instance_option(arguments);
    if (!instance.ok()) {
        log::error(instance.error);
        return 1;
    }
    return run_settings_window(argc, argv, *instance.value, settings_page_option(arguments));
}

int run_ocr_worker() {
    log::error("文字识别进程尚未包含在本版本中");
    return KIND_NOT_BUILT_EXIT_CODE;
}

int run_uninstall_cleanup() {
    // The program runs from an installed folder, never unpacked from a
    // single-file package, so no runtime folder of its own is left in the
    // temporary folder to clean here.
    return uninstall_cleanup_main(program_uninstall_deps());
}

// A damaged file says which one, what is wrong and what the user can do;
// the raw error stays below for a bug report.
void show_startup_error(const std::exception& error) {
    dialogs::MessageBoxRequest box;
    box.icon = dialogs::BoxIcon::critical;
    box.title = QString::fromUtf8(STARTUP_ERROR_TITLE);
    box.text = QString::fromUtf8(error.what());
    if (const auto* migration = dynamic_cast<const Slot0MigrationFailed*>(&error)) {
        box.text = QString::fromStdString("桌宠没能启动：配置文件无法使用。\n" +
                                          migration->migration().user_text());
        box.informative = QString::fromUtf8(error.what());
    }
    box.buttons = {{QStringLiteral("确定"), dialogs::ButtonRole::accept}};
    box.default_button = 0;
    box.escape_button = 0;
    log::info("启动失败提示框：" + box.text.toStdString());
    dialogs::dialog_presenter().ask(box);
}

// Releases the gate on every way out of main; the shell may have released
// it already, which makes this a no-op.
struct GateRelease {
    OverlayInstanceGate& gate;
    ~GateRelease() { gate.release(); }
};

std::function<AgentHostWishes()> agent_host_wishes(const std::shared_ptr<Config>& config) {
    return [config] {
        AgentHostWishes wishes;
        const Json link = config->get("agent_link", Json::object());
        const bool kyv = link.is_object() && link.contains("kyv") && link["kyv"].is_boolean() &&
                         link["kyv"].get<bool>();
        wishes.link_wanted = features::is_active("agent_link") && kyv;
        const Json autostart = config->get("harness_autostart", false);
        wishes.autostart =
            features::is_active("system_tools") && autostart.is_boolean() && autostart.get<bool>();
        const Json target = config->get("harness_launch_target", "auto");
        wishes.target = target.is_string() ? target.get<std::string>() : std::string("auto");
        return wishes;
    };
}

island::BalanceDeps balance_deps(const std::shared_ptr<Config>& config,
                                 const std::unique_ptr<AppShell>& shell) {
    island::BalanceDeps deps;
    deps.cache_path = config->dir() / island::BALANCE_CACHE_FILE;
    deps.request = [config] {
        chat::ChatSettings settings = config->chat_settings();
        const chat::ProviderConfig& provider = settings.active_config();
        return island::BalanceRequest{provider.provider_id, provider.base_url,
                                      config->resolve_api_key(provider), provider.verify_ssl};
    };
    deps.island_active = [] { return features::is_active("dynamic_island"); };
    deps.refresh_minutes = [config] {
        const Json minutes = config->get("balance_refresh_minutes", 0);
        return minutes.is_number_integer() ? minutes.get<long long>() : 0LL;
    };
    deps.default_host =
        balance_speaker([&shell]() -> PetHost* { return shell ? &shell->win() : nullptr; });
    deps.dialogue = [config](std::string_view key, const Json& fallback) {
        return config->get(key, fallback);
    };
    const auto tier = [config] {
        return island::tier_settings([config](std::string_view key, const Json& fallback) {
            return config->get(key, fallback);
        });
    };
    deps.tier_hint = [tier] { return island::deepseek_pricing_hint(QDateTime(), tier().labels); };
    deps.bubble_hint = [tier] { return island::balance_bubble_hint(tier()); };
    return deps;
}

bool config_flag(const std::shared_ptr<Config>& config, std::string_view key, bool fallback) {
    const Json value = config->get(key, fallback);
    return value.is_boolean() ? value.get<bool>() : fallback;
}

// The speech and reminder subsystem is not in this version: its stand-ins
// make the services, the rules decide which exist. Finished chat replies
// are read by the chat's own reader, over whatever channel there is.
std::shared_ptr<voice::VoiceServices> voice_services(const std::shared_ptr<Config>& config,
                                                     const std::unique_ptr<AppShell>& shell) {
    voice::VoiceDeps deps;
    deps.make_reply_reader = make_chat_reply_reader;
    deps.module_active = [](std::string_view module) { return features::is_active(module); };
    deps.flag = [config](std::string_view key, bool fallback) {
        return config_flag(config, key, fallback);
    };
    deps.save_flag = [config](std::string_view key, bool value) {
        config->set(key, value);
        config->save();
    };
    deps.divination_enabled_speak = [config] {
        return std::make_pair(config_flag(config, "divination_enabled", true),
                              config_flag(config, "divination_speak", false));
    };
    deps.self_talk_views = [&shell] {
        std::vector<voice::SelfTalkVoiceView> views;
        if (!shell) {
            return views;
        }
        if (OverlayShellPort* overlay = shell->overlay_shell()) {
            for (const PetVoiceSwitches& pet : overlay->pet_voice_switches()) {
                views.push_back({true, pet.speak_enabled, pet.click_show});
            }
            return views;
        }
        for (const auto& instance : shell->instances()) {
            voice::SelfTalkVoiceView view;
            try {
                const Json speak = instance->config()->get("self_talk_speak_enabled", false);
                const Json show = instance->config()->get("click_show_self_talk", false);
                view.speak_enabled = speak.is_boolean() && speak.get<bool>();
                view.click_show = show.is_boolean() && show.get<bool>();
            } catch (const std::exception&) {
                view.readable = false;
            }
            views.push_back(view);
        }
        return views;
    };
    deps.show_bubble = [&shell](const std::string& text, int duration_ms) {
        if (shell) {
            shell->win().show_bubble(text, duration_ms);
        }
    };
    return std::make_shared<voice::VoiceServices>(std::move(deps));
}

// The pet's chat window reads the main pet's view and character, notifies
// through the tray and opens the AI settings of the pet instance.
ChatWindowsDeps chat_windows_deps(const std::unique_ptr<AppShell>& shell,
                                  std::weak_ptr<AppServices> services) {
    ChatWindowsDeps deps;
    deps.config = [&shell]() -> std::shared_ptr<ConfigView> {
        return shell ? shell->instance().config() : nullptr;
    };
    deps.character = [&shell] { return shell ? shell->instance().character() : std::string(); };
    // Weak: the port lives inside the services.
    deps.notify = [services = std::move(services)](const QString& title, const QString& text,
                                                   std::function<void()> on_click) {
        if (const auto alive = services.lock(); alive && alive->tray) {
            alive->tray->system_notify(title.toStdString(), text.toStdString(),
                                       std::move(on_click));
        }
    };
    deps.open_chat_settings = [&shell] {
        if (shell) {
            shell->instance().open_chat_settings();
        }
    };
    return deps;
}

IslandWiringDeps island_deps(const std::shared_ptr<Config>& config,
                             const std::unique_ptr<AppShell>& shell, bool enable_chat) {
    IslandWiringDeps deps;
    deps.module_active = [] { return features::is_active("dynamic_island"); };
    deps.island_group = [config] { return config->get("dynamic_island", Json::object()); };
    DynamicIslandParts parts;
    parts.config = config;
    parts.native = platform::desktop_native_window_api();
    parts.character = [&shell] { return shell ? shell->instance().character() : std::string(); };
    parts.icon = [&shell] {
        OverlayShellPort* overlay = shell ? shell->overlay_shell() : nullptr;
        return overlay ? overlay->icon_pixmap(ISLAND_ICON_PX) : QPixmap();
    };
    parts.identity = [&shell, config] {
        if (!shell) {
            return std::string();
        }
        const std::shared_ptr<ConfigView> view = shell->instance().config();
        const std::string character = shell->instance().character();
        return view ? view->character_display_name(character)
                    : config->character_display_name(character);
    };
    parts.chat = enable_chat;
    parts.chat_identity = [&shell]() -> std::shared_ptr<ConfigView> {
        return shell ? shell->instance().config() : nullptr;
    };
    deps.subsystem = std::make_shared<DynamicIslandSubsystem>(std::move(parts));
    deps.enable_chat = enable_chat;
    PetsSurface& pets = deps.pets;
    pets.overlay = topology::is_overlay_topology();
    pets.hosts = [&shell] {
        std::vector<HostPets> hosts;
        if (OverlayShellPort* overlay = shell ? shell->overlay_shell() : nullptr) {
            for (const ScreenPets& screen : overlay->pets_on_screens()) {
                hosts.push_back({screen.window_visible, screen.sprites});
            }
        }
        return hosts;
    };
    pets.legacy_windows = [&shell] {
        std::vector<bool> windows;
        if (shell) {
            for (const auto& instance : shell->instances()) {
                if (PetWindowPort* window = instance->win()) {
                    windows.push_back(window->is_visible());
                }
            }
        }
        return windows;
    };
    const auto overlay = [&shell] { return shell ? shell->overlay_shell() : nullptr; };
    pets.set_pets_visible = [overlay](bool visible) {
        if (OverlayShellPort* shown = overlay()) {
            shown->set_pets_visible(visible);
        }
    };
    pets.show_every_sprite = [overlay] {
        if (OverlayShellPort* shown = overlay()) {
            shown->show_every_pet();
        }
    };
    pets.attach_island = [overlay](IslandWindow* island) {
        if (OverlayShellPort* shown = overlay()) {
            shown->attach_island(island ? island->wall_surface() : nullptr);
        }
    };
    pets.toggle_pets = [overlay] {
        if (OverlayShellPort* shown = overlay()) {
            shown->toggle_pets_visible();
        }
    };
    pets.set_legacy_windows_visible = [&shell](bool visible) {
        if (!shell) {
            return;
        }
        for (const auto& instance : shell->instances()) {
            if (PetWindowPort* window = instance->win()) {
                visible ? window->show() : window->hide_quietly();
            }
        }
    };
    // An answer read in its chat window needs no preview by the island.
    pets.chat_window_visible = [&shell] {
        return shell && shell->services().chat->window_visible();
    };
    deps.open_quick_chat = [&shell] {
        if (shell) {
            shell->instance().open_quick_chat();
        }
    };
    deps.open_full_chat = [&shell] {
        if (shell) {
            shell->instance().open_chat();
        }
    };
    deps.open_settings = [&shell] {
        if (shell) {
            shell->instance().open_modern_settings();
        }
    };
    return deps;
}

// Each hotkey runs the same entry as its context-menu item.
desktop::HotkeyWiring hotkey_wiring(const std::shared_ptr<Config>& config,
                                    const std::unique_ptr<AppShell>& shell) {
    desktop::HotkeyWiring wiring;
    wiring.binding = [config](std::string_view key) {
        const Json value = config->get(std::string(key), "");
        return value.is_string() ? value.get<std::string>() : std::string();
    };
    wiring.vision_active = [] { return features::is_active("vision"); };
    wiring.handlers["open_chat"] = [&shell] {
        if (shell) {
            shell->instance().open_chat();
        }
    };
    wiring.handlers["look_screen"] = [&shell] {
        if (!shell || !features::is_active("vision")) {
            return;
        }
        // The overlay's main pet looks and answers in its own bubble.
        if (OverlayShellPort* overlay = shell->overlay_shell()) {
            overlay->look_at_screen();
            return;
        }
        if (PetWindowPort* window = shell->instance().win()) {
            window->actions().run(action_id::LOOK_SCREEN);
        }
    };
    return wiring;
}

}  // namespace

int pet_entry(int argc, char** argv) {
    sanitize_plugin_path();
    // The program runs from an installed folder, never unpacked from a
    // single-file package, so there is no runtime folder of its own to mark.
    const Arguments arguments(argv, argv + argc);
    switch (route_process_kind(arguments)) {
        case ProcessKind::UninstallCleanup:
            return run_uninstall_cleanup();
        case ProcessKind::Settings:
            return run_settings_process(argc, argv, arguments);
        case ProcessKind::OcrWorker:
            return run_ocr_worker();
        case ProcessKind::Pet:
            break;
    }
    return run_pet_main(argc, argv);
}

int run_pet_main(int& argc, char** argv, bool enable_chat) {
    default_xcb_platform_on_wayland();
    configure_linux_fcitx_input_method();

    // Before the application object: a refused slot must leave no file and
    // no folder behind.
    const auto slot = check_slot_option(Arguments(argv, argv + argc));
    if (!slot.ok()) {
        log::error(slot.error);
        return 1;
    }

    QApplication app(argc, argv);
    // From here on a termination request ends the process through its quit
    // steps, also when it comes while the pets are still being built.
    catch_termination_signals();
    QApplication::setApplicationName(QString::fromStdString(app_folder_name()));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(load_application_icon());
    apply_image_allocation_limit();

    const auto dir = data_dir();
    const auto gate = acquire_overlay_instance_gate(dir);
    if (!gate->acquired()) {
        log::info("已有实例在运行（门 " + gate->path().string() +
                  "，持有者 pid=" + std::to_string(gate->holder_pid()) + "）：本次启动退出");
        return DUPLICATE_EXIT_CODE;
    }
    const GateRelease release_gate{*gate};

    ::setenv("KYV_PET_INSTANCE", "", 1);
    remove_dead_runtime_markers(dir);  // left by pets that were killed
    migrate_legacy_spawns(dir);
    auto config = std::make_shared<Config>(std::nullopt, std::string());
    setup_logging(config->dir());
    perfstats::init_from_environment();
    // Read once, before anything speaks in the chosen style.
    phrases::load_builtin_presets();
    features::decide_and_freeze(*config);
    // The menus ask the frozen snapshot about the module behind each action.
    pet::menu::install_menu_feature_gate([](std::string_view action_id) {
        const auto module = features::feature_for_action(action_id);
        return features::is_active(module ? *module : std::string());
    });
    // One do-not-disturb state for the process, read by the menus and the
    // bubble gates of every pet.
    auto quiet_ports = std::make_shared<QuietStatePorts>(shared_quiet_state(), [config] {
        const Json on = config->get("quiet_also_on_fullscreen", true);
        return !on.is_boolean() || on.get<bool>();
    });
    install_process_quiet_ports(quiet_ports);
    const auto autostart = make_program_autostart();
    if (const int removed = autostart->cleanup_stale_entries(); removed > 0) {
        log::info(QString("已清理 %1 个指向不存在路径的开机自启项").arg(removed).toStdString());
    }
    const auto autostart_ports = std::make_shared<AutostartPorts>(autostart);
    pet::menu::MenuServices menu_services = pet::menu::menu_services();
    menu_services.quiet = quiet_ports;
    menu_services.characters = std::make_shared<overlay::MediaCharacterCatalog>();
    menu_services.autostart = autostart_ports;
    menu_services.memory_trim = std::make_shared<desktop::MemoryTrimService>();
    // One launcher for the process: the menus and the login start share its
    // record of what this pet started.
    const auto host_launcher = make_host_launcher(dir);
    menu_services.agent_host = std::make_shared<HostMenuPort>(host_launcher);
    menu_services.is_active = [](std::string_view feature_id) {
        return features::is_active(feature_id);
    };
    pet::menu::install_menu_services(std::move(menu_services));
    // The menus' actions end with the application, not with the process.
    struct MenuHostActionsRelease {
        ~MenuHostActionsRelease() { pet::menu::menu_services().agent_host.reset(); }
    } release_host_actions;
    log::info(QString("kyv-pet-standalone 启动 (slot: %1, instance: %2)")
                  .arg(*slot.value)
                  .arg(QString())
                  .toStdString());
    // KYV_PET_SPAWN_OFFSET_INDEX of older launchers is not read: the main
    // pet always starts at offset 0.

    std::unique_ptr<AppShell> shell;
    try {
        AppShellDeps deps;
        deps.make_overlay_shell = make_overlay_shell;
        deps.services = std::make_shared<AppServices>();
        deps.services->autostart = autostart_ports;
        deps.services->tray = std::make_shared<NotifyingTray>();
        deps.services->config_folder = std::make_shared<ConfigFolderWatch>(config->dir());
        const auto config_watcher =
            std::make_shared<ConfigFileWatcher>(deps.services->config_folder, [config, &shell] {
                config->reload();
                if (shell) {
                    shell->apply_external_config_change();
                }
            });
        SettingsBrokerDeps settings;
        settings.data_dir = dir;
        settings.program = QCoreApplication::applicationFilePath();
        settings.isolation_enabled = [config] {
            const Json on = config->get("settings_process_isolation", true);
            return !on.is_boolean() || on.get<bool>();
        };
        settings.notifications_enabled = [config] {
            const Json on = config->get("system_notifications_enabled", true);
            return !on.is_boolean() || on.get<bool>();
        };
        // Weak: the broker lives inside the services it would otherwise keep
        // alive for ever.
        settings.notify = [services = std::weak_ptr<AppServices>(deps.services)](
                              const std::string& title, const std::string& text) {
            if (const auto alive = services.lock(); alive && alive->tray) {
                alive->tray->system_notify(title, text);
            }
        };
        settings.topology = topology::runtime_topology_env_value();
        settings.feature_snapshot = features::snapshot_env_value();
        settings.on_child_active = [&shell](bool active) {
            if (shell && shell->overlay_shell()) {
                shell->overlay_shell()->set_bubble_suppressed(active);
            }
        };
        settings.apply_external_change = [&shell] {
            if (shell) {
                shell->apply_external_config_change();
            }
        };
        settings.config_watched = [watcher = std::weak_ptr<ConfigFileWatcher>(config_watcher)] {
            const auto alive = watcher.lock();
            return alive && alive->installed();
        };
        settings.make_window = [&shell](const std::optional<std::string>& page) {
            return shell ? in_process_settings_window(shell->instance().config(), page) : nullptr;
        };
        settings.on_window_finished = [&shell] {
            if (shell) {
                shell->instance().on_modern_settings_finished();
            }
        };
        deps.services->settings = std::make_shared<SettingsProcessBroker>(std::move(settings));
        deps.services->config_watcher = config_watcher;
        deps.services->agent_host = std::make_shared<AgentHostAutostart>(
            std::make_shared<LoginHarnessLauncher>(host_launcher), agent_host_wishes(config));
        SharedSubsystemsDeps shared;
        // Asked at every call: the pets come and go after the services are
        // built.
        shared.targets = [&shell] {
            return shell ? shell->presentation_targets() : std::vector<PresentationTarget*>{};
        };
        shared.overlay_topology = [] { return topology::is_overlay_topology(); };
        shared.feature_active = [](std::string_view feature) {
            return features::is_active(feature);
        };
        shared.quiet = quiet_ports.get();
        shared.quiet_also_on_fullscreen = [quiet_ports] {
            return quiet_ports->also_on_fullscreen();
        };
        shared.on_fullscreen = [](bool hit) { note_fullscreen(hit); };
        // The link's switches live in the main configuration, which every
        // pet's view routes them to.
        // The host link counts a port only when the launcher does not prove
        // its listener foreign.
        const auto host_listener = std::make_shared<agent_host::HostListenerCheck>(
            [host_launcher](int port) { return host_launcher->is_running(port); });
        shared.make_agent_link = [config, host_listener,
                                  services = std::weak_ptr<AppServices>(
                                      deps.services)]() -> std::unique_ptr<AgentLinkManagerPort> {
            AppAgentLink::HostLink host;
            host.port_serves_host = [host_listener](int port) {
                return host_listener->may_be_host(port);
            };
            host.show_state = [services](const QString& state) {
                if (const auto alive = services.lock(); alive && alive->island) {
                    alive->island->set_kyv_state(state.toStdString());
                }
            };
            // While no pet is seen, link texts go to the island.
            return std::make_unique<AppAgentLink>(
                config,
                [services](const QString& text) {
                    const auto alive = services.lock();
                    return alive && alive->island &&
                           alive->island->feedback_bubble(text.toStdString());
                },
                std::move(host));
        };
        // The watcher asks the link, which the same shared services hold.
        const auto shared_link = std::make_shared<std::weak_ptr<SharedSubsystems>>();
        shared.make_proactive = [config, &shell, enable_chat, shared_link]() {
            AppProactiveWatcher::Deps proactive;
            proactive.config = config;
            // The main pet's character speaks.
            proactive.pet_name = [&shell]() -> std::string {
                if (!shell) {
                    return {};
                }
                const auto& view = shell->instance().config();
                const json::Json character = view->get("character");
                return view->character_display_name(character.is_string() &&
                                                            !character.get<std::string>().empty()
                                                        ? character.get<std::string>()
                                                        : std::string(media::DEFAULT_CHARACTER));
            };
            proactive.chat_active = [enable_chat] {
                return enable_chat && features::is_active("chat");
            };
            // Quiet while a busy coding agent owns the window it would
            // comment on.
            proactive.busy_agent_owns_process = [shared_link](const std::string& process,
                                                              const std::string& title) {
                const std::shared_ptr<SharedSubsystems> shared = shared_link->lock();
                SharedAgentLinkManager* link = shared ? shared->agent_link() : nullptr;
                return link && link->base().busy_agent_owns_process(QString::fromStdString(process),
                                                                    QString::fromStdString(title));
            };
            return std::make_unique<AppProactiveWatcher>(std::move(proactive));
        };
        const auto shared_subsystems = std::make_shared<SharedSubsystems>(std::move(shared));
        *shared_link = shared_subsystems;
        deps.services->shared_subsystems = shared_subsystems;
        const auto chat = std::make_shared<ChatRepliesPort>(
            [&shell]() -> std::optional<LookSessionTarget> {
                if (!shell) {
                    return std::nullopt;
                }
                const auto& view = shell->instance().config();
                const json::Json character = view->get("character");
                const chat::ChatSettings chat_settings = view->chat_settings();
                return LookSessionTarget{
                    view->dir(), view->instance_id(),
                    character.is_string() && !character.get<std::string>().empty()
                        ? character.get<std::string>()
                        : std::string(media::DEFAULT_CHARACTER),
                    chat_settings.active_provider, chat_settings.default_system_prompt};
            },
            ChatRepliesPort::InterpretSources{
                [&shell]() -> ConfigView* {
                    return shell ? shell->instance().config().get() : nullptr;
                },
                // The pets that present now, as the agent link reaches them.
                [weak = std::weak_ptr<SharedSubsystems>(shared_subsystems)]() -> MultiWindowProxy* {
                    const auto shared = weak.lock();
                    return shared ? shared->proxy() : nullptr;
                }});
        deps.services->chat = std::make_shared<ChatWindowsPort>(
            chat, chat_windows_deps(shell, std::weak_ptr<AppServices>(deps.services)));
        IslandWiringDeps island = island_deps(config, shell, enable_chat);
        island.subscribe_replies = [chat](std::function<void(const std::string&)> listener) {
            chat->subscribe_replies(std::move(listener));
        };
        deps.services->island =
            std::make_shared<IslandWiring>(std::move(island), balance_deps(config, shell));
        const auto voice = std::make_shared<VoicePorts>(voice_services(config, shell));
        deps.services->reminders = voice;
        deps.services->speech = voice;
        deps.services->weather = std::make_shared<WeatherEntry>(
            std::make_shared<WeatherSubsystem>(), [] { return features::is_active("weather"); },
            [&shell]() -> PetHost* { return shell ? &shell->win() : nullptr; });
        UpdateCheckDeps update;
        update.host = [&shell]() -> PetHost* { return shell ? &shell->win() : nullptr; };
        update.open_update_page = [&shell] {
            if (shell) {
                shell->instance().open_modern_settings(std::string("更新"));
            }
        };
        update.program_version = std::string(APP_VERSION);
        deps.services->update = std::make_shared<UpdateChecks>(std::move(update));
        deps.services->hotkeys = std::make_shared<GlobalHotkeyPort>(
            platform::desktop_native_window_api(), hotkey_wiring(config, shell));
        shell = std::make_unique<AppShell>(app, config, enable_chat, *slot.value, *gate,
                                           std::move(deps));
        shell->start();
    } catch (const std::exception& error) {
        log::error(std::string("启动失败: ") + error.what());
        // The box must not outlive a request to end: the gate is released
        // on the way out, so the user's next start is not turned away.
        quit_on_termination_signals(app, 1);
        show_startup_error(error);
        return 1;
    }

    quit_on_termination_signals(app);
    log::info("进入事件循环");
    return QApplication::exec();
}

}  // namespace pet::app
