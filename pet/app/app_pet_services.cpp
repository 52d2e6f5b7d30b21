#include "pet/app/app_pet_services.h"

#include "pet/app/app_shell.h"
#include "pet/app/pet_instance.h"
#include "pet/app/sprite_presenter_host.h"
#include "pet/base/logging.h"
#include "pet/config/config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/media/catalogue.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell.h"

namespace pet::app {

namespace {

// How long the bubble saying why settings did not open stays.
constexpr int SETTINGS_UNAVAILABLE_BUBBLE_MS = 6000;

}  // namespace

AppPetServices::AppPetServices(AppShell& app_shell, overlay::OverlayShell& shell)
    : app_shell_(app_shell), shell_(shell) {}

bool AppPetServices::open_settings(const std::string& identity) {
    try {
        if (app_shell_.services().settings->open_process(identity, std::nullopt)) {
            return true;
        }
    } catch (const std::exception& error) {
        log::error(std::string("独立设置进程链路异常: ") + error.what());
    }
    const json::Json on = app_shell_.config()->get("settings_process_isolation", true);
    const std::string reason =
        on.is_boolean() && !on.get<bool>()
            ? "config.json 里的 settings_process_isolation 被关掉了，改回 true 再点一次"
            : "独立设置进程没拉起来，稍后重试或看日志";
    log::warning("overlay: 桌宠设置未打开（" + reason + "）");
    shell_.show_notice(QString::fromStdString("桌宠设置没打开：" + reason),
                       SETTINGS_UNAVAILABLE_BUBBLE_MS);
    return false;
}

void AppPetServices::quit() {
    app_shell_.request_app_quit();
}

bool AppPetServices::offers_balance() const {
    return app_shell_.enable_chat();
}

void AppPetServices::show_balance(overlay::MountedPet& asking) {
    app_shell_.services().island->show_balance_for(asking_pet_host(shell_, asking.sprite()));
}

void AppPetServices::show_weather(overlay::MountedPet& asking) {
    app_shell_.services().weather->show_for(asking_pet_host(shell_, asking.sprite()));
}

bool AppPetServices::offers_chat() const {
    return app_shell_.enable_chat();
}

void AppPetServices::open_chat() {
    try {
        app_shell_.instance().open_chat();
    } catch (const std::exception& error) {
        log::error(std::string("overlay: 打开完整聊天窗失败: ") + error.what());
    }
}

void AppPetServices::check_update() {
    app_shell_.services().update->check();
}

bool AppPetServices::vision_active() const {
    return features::is_active("vision");
}

overlay::VisionPort::Request AppPetServices::vision_request(overlay::MountedPet& asking) {
    const json::Json value = asking.setting_reader()("character", json::Json());
    const std::string character = value.is_string() ? value.get<std::string>() : std::string();
    return look_request(*app_shell_.config(),
                        character.empty() ? std::string(media::DEFAULT_CHARACTER) : character);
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

std::optional<bool> AppPetServices::set_agent_link_enabled(const QString& agent_key, bool enabled) {
    return app_shell_.services().shared_subsystems
               ? app_shell_.services().shared_subsystems->set_agent_link_enabled(
                     agent_key.toStdString(), enabled)
               : std::nullopt;
}

}  // namespace pet::app
