#include "pet/chat_windows/chat_pet_follow.h"

#include <utility>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include "pet/chat_windows/chat_window_placement.h"

namespace pet::chat_windows {

ChatPetFollow::ChatPetFollow(QWidget* window, std::function<void()> place,
                             ChatFollowThrottle::Schedule schedule)
    : window_(window),
      throttle_([this] { return following_ && window_->isVisible(); }, std::move(place),
                std::move(schedule)) {}

ChatPetFollow::~ChatPetFollow() {
    bind(nullptr);
}

void ChatPetFollow::bind(ChatPetHost* host) {
    // Only a host that took the handler holds it; asked nothing else, since
    // the pet behind it may already be gone at quit.
    if (binding_ != nullptr)
        binding_->remove_position_listener(this);
    binding_ = nullptr;
    if (following_ && host != nullptr && host->offers_position_listeners()) {
        host->add_position_listener(this);
        binding_ = host;
    }
}

ChatPetHost* ChatPetFollow::take_up(ChatPetHost* linked) {
    if (linked != nullptr && following_ && binding_ == nullptr)
        bind(linked);
    return linked;
}

void ChatPetFollow::pet_moved() {
    throttle_.pet_moved();
}

void place_chat_window_near_pet(QWidget& window, const ChatPetHost& host, int gap, bool narrows) {
    QRect pet_rect = host.visible_content_rect();
    if (pet_rect.isNull() || !pet_rect.isValid())
        pet_rect = host.frame_geometry();
    QScreen* screen = QGuiApplication::screenAt(pet_rect.center());
    if (screen == nullptr)
        screen = window.screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    if (narrows) {
        const int narrowed =
            modern_chat_width_for_work_area(window.width(), area.width(), window.minimumWidth());
        if (narrowed != window.width())
            window.resize(narrowed, window.height());
    }
    window.move(best_position_near_pet(pet_rect, window.frameGeometry().size(), area, gap));
}

}  // namespace pet::chat_windows
