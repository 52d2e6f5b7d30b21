// The quick chat over the overlay's pets: a click on a pet's speech bubble
// opens it at that pet, the full chat window opens from it, and the shell
// closes it when it stops or quits.
#include <exception>

#include "pet/base/logging.h"
#include "pet/bubble/alert_queue_state.h"
#include "pet/overlay/alert_carrier.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/quick_chat_port.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/sprite_bubble_follower.h"

namespace pet::overlay {

SpriteChatAnchor::SpriteChatAnchor(OverlayShell& shell, sprite::PetSprite* sprite)
    : shell_(shell), sprite_(sprite) {}

bool SpriteChatAnchor::presentation_valid() const {
    return sprite_ != nullptr && shell_.roster().pet_of(sprite_) != nullptr;
}

QRect SpriteChatAnchor::visible_content_rect() const {
    if (!presentation_valid()) {
        return {};
    }
    ScreenHost* host = shell_.topology().host_for_sprite(sprite_);
    if (host == nullptr) {
        return {};
    }
    return sprite_anchor_rect_global(*sprite_, host->overlay().geometry().topLeft());
}

void SpriteChatAnchor::on_open_chat() {
    shell_.open_full_chat();
}

bool OverlayShell::quick_chat_available() const {
    return bool(options_.quick_chat);
}

void OverlayShell::on_bubble_clicked(sprite::PetSprite& sprite) {
    // Sticky bubbles and alerts keep their own clicks.
    const bubble::AlertQueueState& state = alerts_->alert_state();
    if (state.sticky_bubble_active || state.current) {
        return;
    }
    open_quick_chat(&sprite);
}

bool OverlayShell::open_quick_chat(sprite::PetSprite* sprite) {
    if (!quick_chat_available()) {
        return false;
    }
    try {
        sprite::PetSprite* target = sprite ? sprite : roster_->main_sprite();
        if (target == nullptr || roster_->pet_of(target) == nullptr) {
            return false;
        }
        auto anchor = std::make_shared<SpriteChatAnchor>(*this, target);
        if (!quick_chat_) {
            quick_chat_ = options_.quick_chat();
            if (!quick_chat_) {
                return false;
            }
            quick_chat_->set_open_chat_callback([this] { open_full_chat(); });
        } else {
            quick_chat_->refresh();
        }
        quick_chat_->show_for_pet(std::move(anchor));
        return true;
    } catch (const std::exception& error) {
        log::error(std::string("overlay: 打开快速对话失败: ") + error.what());
        return false;
    }
}

void OverlayShell::open_full_chat() {
    if (!options_.open_full_chat) {
        return;
    }
    try {
        options_.open_full_chat();
    } catch (const std::exception& error) {
        log::error(std::string("overlay: 打开完整聊天窗失败: ") + error.what());
    }
}

void OverlayShell::save_quick_chat() {
    if (quick_chat_) {
        quick_chat_->save_session();
    }
}

void OverlayShell::sync_quick_chat_character(const std::string& character_id) {
    if (!quick_chat_) {
        return;
    }
    try {
        quick_chat_->switch_character(character_id);
    } catch (const std::exception& error) {
        log::error(std::string("overlay: 快速对话气泡角色同步失败: ") + error.what());
    }
}

void OverlayShell::close_quick_chat() {
    std::unique_ptr<QuickChatBubblePort> bubble = std::move(quick_chat_);
    if (!bubble) {
        return;
    }
    try {
        bubble->close();
    } catch (const std::exception& error) {
        log::debug(std::string("overlay: 收起快速对话失败: ") + error.what());
    }
}

}  // namespace pet::overlay
