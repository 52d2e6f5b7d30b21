#include "pet/app/chat_windows_port.h"

#include <algorithm>
#include <exception>

#include <QtCore/QCoreApplication>

#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/config/config_view.h"
#include "pet/overlay/overlay_window.h"

namespace pet::app {

namespace {

OverlayShellPort* overlay_of(PetHost* host) {
    return dynamic_cast<OverlayShellPort*>(host);
}

}  // namespace

QRect OverlayChatHost::visible_content_rect() const {
    return host_ ? host_->visible_content_rect() : QRect();
}

QRect OverlayChatHost::frame_geometry() const {
    const OverlayShellPort* overlay = overlay_of(host_);
    return overlay ? overlay->overlay_geometry() : QRect();
}

QPixmap OverlayChatHost::icon_pixmap(int size) const {
    const OverlayShellPort* overlay = overlay_of(host_);
    return overlay ? overlay->icon_pixmap(size) : QPixmap();
}

OverlayChatHost::~OverlayChatHost() {
    unregister_relay();
}

bool OverlayChatHost::offers_position_listeners() const {
    return overlay_of(host_) != nullptr;
}

void OverlayChatHost::add_position_listener(chat_windows::ChatPetMoveListener* listener) {
    if (listener == nullptr ||
        std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
        return;
    }
    listeners_.push_back(listener);
    if (relay_window_) {
        return;
    }
    const OverlayShellPort* overlay = overlay_of(host_);
    const OverlayShellPort::MainPetMoves moves =
        overlay ? overlay->main_pet_moves() : OverlayShellPort::MainPetMoves{};
    if (moves.sprite != nullptr && moves.window != nullptr) {
        moves.window->add_position_listener(moves.sprite, &relay_);
        relay_window_ = moves.window;
        relay_sprite_ = moves.sprite;
    }
}

void OverlayChatHost::remove_position_listener(chat_windows::ChatPetMoveListener* listener) {
    std::erase(listeners_, listener);
    if (listeners_.empty()) {
        unregister_relay();
    }
}

void OverlayChatHost::unregister_relay() {
    if (auto* window = static_cast<overlay::OverlayWindow*>(relay_window_.data())) {
        window->remove_position_listener(relay_sprite_, &relay_);
    }
    relay_window_ = nullptr;
    relay_sprite_ = nullptr;
}

void OverlayChatHost::Relay::sprite_moved(sprite::PetSprite& /*sprite*/) {
    // A listener may unbind itself (or another) while being told.
    const std::vector<chat_windows::ChatPetMoveListener*> listeners = owner_.listeners_;
    for (chat_windows::ChatPetMoveListener* listener : listeners) {
        if (std::find(owner_.listeners_.begin(), owner_.listeners_.end(), listener) !=
            owner_.listeners_.end()) {
            listener->pet_moved();
        }
    }
}

ChatWindowsPort::ChatWindowsPort(std::shared_ptr<ChatPort> engine, ChatWindowsDeps deps)
    : engine_(std::move(engine)), deps_(std::move(deps)) {}

ChatWindowsPort::~ChatWindowsPort() {
    // The host goes with the port, and the window with it while the
    // application still exists. Once it is gone (a background job may hold
    // the services past it) no widget may be touched, not even to unbind.
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    // Closed without saving; the pet is going, so it is not told. First:
    // the dialog may be a chat window's child.
    if (settings_) {
        settings_->disconnect();
        delete settings_.data();
    }
    if (window_) {
        window_->set_pet_window(nullptr);
        delete window_.data();
    }
    if (classic_) {
        classic_->set_pet_window(nullptr);
        delete classic_.data();
    }
}

bool ChatWindowsPort::window_visible() const {
    return (window_ && window_->isVisible()) || (classic_ && classic_->isVisible());
}

bool ChatWindowsPort::open_window(ChatStyle style, PetHost* host) {
    if (host == nullptr || !deps_.config) {
        return false;
    }
    current_ = style;
    if (style == ChatStyle::Classic) {
        present(classic_, classic_host_, host);
    } else {
        present(window_, host_, host);
    }
    return true;
}

template <typename Window>
void ChatWindowsPort::present(QPointer<Window>& window, std::unique_ptr<OverlayChatHost>& bound,
                              PetHost* host) {
    // A window that finished has let go of its host (done unbinds it), so
    // the old host may go once the current window holds the new one. The
    // other style's window keeps its own binding until it is opened again.
    auto chat_host = std::make_unique<OverlayChatHost>(host);
    if (window) {
        window->set_pet_window(chat_host.get());
    } else {
        window = new Window(deps_.config(),
                            QString::fromStdString(deps_.character ? deps_.character() : ""),
                            nullptr, chat_host.get(), deps_.notify, deps_.open_chat_settings);
        QObject::connect(window, &QDialog::finished, window, [&window, closed = window.data()] {
            if (window == closed) {
                window = nullptr;
            }
        });
    }
    bound = std::move(chat_host);
    window->position_near_pet(bound.get());
    window->present();
}

bool ChatWindowsPort::open_settings(std::function<void()> finished) {
    if (settings_) {
        return true;
    }
    const std::shared_ptr<ConfigView> config = deps_.config ? deps_.config() : nullptr;
    if (!config) {
        return false;
    }
    QWidget* parent = nullptr;
    if (current_ == ChatStyle::Classic && classic_) {
        parent = classic_;
    } else if (window_) {
        parent = window_;
    } else if (classic_) {
        parent = classic_;
    }
    auto* dialog = new settings::ChatSettingsDialog(config, parent, {deps_.credentials, {}});
    dialog->setModal(false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [this](int result) {
        if (result != QDialog::Accepted) {
            return;
        }
        if (classic_) {
            classic_->refresh_settings();
        }
        if (window_) {
            window_->refresh_settings();
        }
    });
    // Also when it goes with the chat window it belongs to, unfinished.
    QObject::connect(dialog, &QObject::destroyed, [this, finished = std::move(finished)] {
        settings_ = nullptr;
        if (finished) {
            finished();
        }
    });
    settings_ = dialog;
    return true;
}

void ChatWindowsPort::present_settings() {
    if (!settings_) {
        return;
    }
    if (settings_->isMinimized()) {
        settings_->showNormal();
    } else {
        settings_->show();
    }
    settings_->raise();
    settings_->activateWindow();
}

void ChatWindowsPort::sync_look_to_chat(const std::string& question, const std::string& reply) {
    if (!text::trimmed(reply).empty()) {
        const QString user_text = QString::fromStdString(question);
        const QString answer = QString::fromStdString(reply);
        if (current_ == ChatStyle::Classic && classic_) {
            classic_->append_look_sync(user_text, answer);
            return;
        }
        if (current_ == ChatStyle::Modern && window_) {
            window_->append_look_sync(user_text, answer);
            return;
        }
    }
    engine_->sync_look_to_chat(question, reply);
}

bool ChatWindowsPort::close_session_writers(double bound_s) {
    try {
        if (window_) {
            window_->save_session();
        }
        if (classic_) {
            classic_->save_session();
        }
    } catch (const std::exception& error) {
        log::error(std::string("退出前保存会话失败: ") + error.what());
    }
    return engine_->close_session_writers(bound_s);
}

}  // namespace pet::app
