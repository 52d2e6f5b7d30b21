// The pet-count actions of the application shell: spawning, clearing,
// closing the main pet, and the user's quit behind the settings windows'
// close gate.
#include <algorithm>
#include <exception>
#include <string>

#include <QApplication>

#include "pet/app/app_shell.h"
#include "pet/base/logging.h"
#include "pet/base/run_isolated.h"
#include "pet/config/slot_routed_config.h"
#include "pet/profiles/profile_result.h"
#include "pet/profiles/slot_profile_store.h"

namespace pet::app {
namespace {

constexpr int SINGLE_PET_BUBBLE_MS = 4000;

}  // namespace

void AppShell::spawn_pet() {
    if (overlay_shell_) {
        overlay_shell_->spawn_pet();
        return;
    }
    const bool slot0_active =
        std::find(active_pet_slots_.begin(), active_pet_slots_.end(), 0) != active_pet_slots_.end();
    if (slot0_active) {
        log::info("直播捕获兼容（单窗形态）下不生小zu：仅主宠物");
        if (PetWindowPort* window = instance().win()) {
            window->show_bubble("直播捕获兼容模式仅主宠物", SINGLE_PET_BUBBLE_MS);
        }
        return;
    }
    if (slot0_profile_unusable_) {
        // The damaged file stays as it is for the user to repair.
        log::warning("slot0 恢复被拒（档案不可用）：" + slot0_profile_diagnosis_);
        notify_slot0_profile_unusable("恢复 slot0");
        return;
    }
    const ProfileResult generation = begin_slot_generation(config_->dir(), 0);
    if (!generation.ok()) {
        log::warning("slot0 恢复失败: " + std::string(status_text(generation.status)) + " " +
                     generation.reason);
        return;
    }
    instance().config()->reload();
    try {
        create_ui_with_character_fallback(instance().character());
    } catch (const std::exception& error) {
        log::error(std::string("slot0 恢复时建窗失败: ") + error.what());
        return;
    }
    if (instance().win() == nullptr) {
        return;
    }
    active_pet_slots_.push_back(0);
    save_active_set("恢复 slot0");
}

void AppShell::clear_spawned_pets() {
    if (overlay_shell_) {
        overlay_shell_->clear_spawned_pets();
    }
    // The legacy topology has no pet besides the main one.
}

void AppShell::on_window_exit_requested(PetInstance& instance) {
    if (!settings_window_releasable(instance)) {
        log::info("退出这只：用户留在设置页里继续改，本次收口取消（一个资源都没动）");
        return;
    }
    PetWindowPort* window = instance.win();
    if (window == nullptr) {
        return;
    }
    run_isolated("关闭 slot0 时保存位置失败", [window] { window->save_position(); });
    instance.close_window();
    std::erase(active_pet_slots_, instance.slot_id());
    save_active_set("关闭 slot0");
    services().tray->build_empty_pet_tray();
}

bool AppShell::settings_window_releasable(PetInstance& instance) {
    if (!instance.in_process_settings_open()) {
        return true;
    }
    try {
        return services().settings->close_in_process();
    } catch (const std::exception& error) {
        log::error(std::string("退出前关闭进程内设置页失败: ") + error.what());
        return true;
    }
}

bool AppShell::release_settings_windows() {
    for (const auto& pet : instances_) {
        if (!settings_window_releasable(*pet)) {
            return false;
        }
    }
    return true;
}

void AppShell::request_app_quit() {
    if (!release_settings_windows()) {
        log::info("退出应用：用户留在设置页里继续改，本次退出取消");
        return;
    }
    QApplication::quit();
}

}  // namespace pet::app
