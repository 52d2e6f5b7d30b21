#include "pet/app/settings_process.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>

#include "pet/app/autostart.h"
#include "pet/app/effect_player.h"
#include "pet/app/pet_log_file.h"
#include "pet/app/process_environment.h"
#include "pet/app/quit_on_signals.h"
#include "pet/app/settings_process_broker.h"
#include "pet/base/data_dir.h"
#include "pet/base/logging.h"
#include "pet/config/config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/coordination/render_topology.h"
#include "pet/overlay/sprite_sounds.h"
#include "pet/phrases/phrase_presets.h"
#include "pet/settings/click_sound_standin.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/settings_standalone_host.h"

namespace pet::app {

namespace {

// The window previews and warms click sounds with the same player the pet
// plays them with.
class EffectPlayerClickSound final : public pet::settings::ClickSoundPort {
  public:
    QStringList click_sound_candidates(const json::Json& pack, const QString& data_dir) override {
        return player_.click_sound_candidates(pack, data_dir);
    }
    bool play_sound(const QString& path, double volume) override {
        return player_.play_sound(path, volume);
    }
    void warm_click_sound_effects(const json::Json& pack, const QString& data_dir) override {
        player_.warm_click_sound_effects(pack, data_dir, overlay::CLICK_SOUND_WARM_LIMIT);
    }

  private:
    EffectPlayer player_;
};

}  // namespace

std::unique_ptr<QLockFile> settings_process_lock(const std::filesystem::path& data_dir) {
    auto lock = std::make_unique<QLockFile>(
        QString::fromStdString((data_dir / SETTINGS_LOCK_FILE).string()));
    lock->setStaleLockTime(SETTINGS_LOCK_STALE_MS);
    return lock;
}

int run_settings_window(int& argc, char** argv, const std::string& identity,
                        const std::string& page) {
    default_xcb_platform_on_wayland();
    configure_linux_fcitx_input_method();
    catch_termination_signals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(app_folder_name()));
    QApplication::setQuitOnLastWindowClosed(true);

    auto config = std::make_shared<Config>(std::nullopt, identity);
    setup_logging(config->dir());
    std::filesystem::create_directories(config->dir());
    auto lock = settings_process_lock(config->dir());
    if (!lock->tryLock(0)) {
        log::info("设置窗口已经打开：本次不再打开第二个");
        return SETTINGS_ALREADY_OPEN_EXIT_CODE;
    }
    features::freeze_for_settings_process(*config);

    // The dialogue editors list the events the built-in presets name.
    pet::phrases::load_builtin_presets();
    pet::settings::SettingsDialogOptions options;
    options.include_ai = features::is_active("chat");
    options.standalone = true;
    options.initial_page = QString::fromStdString(page);
    options.overlay_topology = topology::is_overlay_topology();
    options.autostart = std::make_shared<AutostartPorts>(make_program_autostart());
    options.click_sound = std::make_shared<EffectPlayerClickSound>();
    options.standalone_pet_geometry = [dir = config->dir()] {
        return pet::settings::standalone_pet_geometry(dir);
    };
    // The session's end reaches this process as a termination signal: the
    // window then writes once and asks nothing, so no box holds up the
    // log-off. The quit closes the window before `aboutToQuit`, so the
    // signal itself counts as the end.
    bool ending = false;
    options.session_ending = [&ending] { return ending || quit_by_termination_signal(); };
    QPointer<pet::settings::ModernSettingsDialog> dialog =
        new pet::settings::ModernSettingsDialog(config, nullptr, std::move(options));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&ending, &dialog] {
        if (dialog && dialog->isVisible()) {
            ending = true;
            dialog->close();
        }
    });
    dialog->show();
    log::info("设置窗口已打开（instance: " + identity + "）");
    quit_on_termination_signals(app);
    const int code = app.exec();
    lock->unlock();
    return code;
}

pet::settings::ModernSettingsDialog* in_process_settings_window(
    std::shared_ptr<pet::ConfigView> config, const std::optional<std::string>& page) {
    pet::phrases::load_builtin_presets();
    pet::settings::SettingsDialogOptions options;
    options.include_ai = features::is_active("chat");
    options.initial_page = QString::fromStdString(page.value_or(std::string()));
    options.overlay_topology = topology::is_overlay_topology();
    options.autostart = std::make_shared<AutostartPorts>(make_program_autostart());
    // A termination signal closes the window on its way out: one write, no
    // question that would keep the pet alive.
    options.session_ending = [] { return quit_by_termination_signal(); };
    return new pet::settings::ModernSettingsDialog(std::move(config), nullptr, std::move(options));
}

}  // namespace pet::app
