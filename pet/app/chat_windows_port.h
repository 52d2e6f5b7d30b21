// The chat port with the pet's chat windows: at most one of each style per pet,
// built on first open and forgotten when it finishes, placed beside the
// pet and presented; a look at the screen goes into its conversation while
// it is open; its conversation is written before the session writers
// close. Every other call goes to the engine's port it wraps.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <vector>

#include <QtCore/QPointer>

#include "pet/app/app_services.h"
#include "pet/chat_windows/chat_pet_host.h"
#include "pet/chat_windows/chat_window.h"
#include "pet/chat_windows/classic_chat_window.h"
#include "pet/overlay/overlay_seams.h"
#include "pet/settings/chat_settings_dialog.h"

namespace pet {
class ConfigView;
class CredentialStore;
}  // namespace pet

namespace pet::app {

// The pet host a chat window gets: the pet as the application shell holds
// it. Over the overlay shell it reads the main pet's rectangle, the overlay
// window's frame and the pet's picture, and reports the main pet's moves;
// it shows no chat progress there.
class OverlayChatHost final : public chat_windows::ChatPetHost {
  public:
    explicit OverlayChatHost(PetHost* host) : host_(host), relay_(*this) {}
    ~OverlayChatHost() override;
    OverlayChatHost(const OverlayChatHost&) = delete;
    OverlayChatHost& operator=(const OverlayChatHost&) = delete;

    QRect visible_content_rect() const override;
    QRect frame_geometry() const override;
    QPixmap icon_pixmap(int size) const override;
    bool offers_position_listeners() const override;
    void add_position_listener(chat_windows::ChatPetMoveListener* listener) override;
    void remove_position_listener(chat_windows::ChatPetMoveListener* listener) override;

  private:
    // Registered for the main pet on the overlay window drawing it while
    // anyone listens.
    class Relay final : public overlay::PositionListener {
      public:
        explicit Relay(OverlayChatHost& owner) : owner_(owner) {}
        void sprite_moved(sprite::PetSprite& sprite) override;

      private:
        OverlayChatHost& owner_;
    };
    void unregister_relay();

    PetHost* host_;
    Relay relay_;
    std::vector<chat_windows::ChatPetMoveListener*> listeners_;
    // The overlay window may go before this host at quit: only a live one
    // is told to drop the relay.
    QPointer<QWidget> relay_window_;
    sprite::PetSprite* relay_sprite_ = nullptr;
};

struct ChatWindowsDeps {
    // The pet's configuration view and character, read at each open.
    std::function<std::shared_ptr<ConfigView>()> config;
    std::function<std::string()> character;
    // The desktop notice with its click action.
    chat_windows::ChatNotifier notify;
    // Opens the chat settings dialog (a refused key).
    std::function<void()> open_chat_settings;
    // Where the dialog keeps keys; absent means the system's.
    std::shared_ptr<CredentialStore> credentials;
};

class ChatWindowsPort final : public ChatPort {
  public:
    ChatWindowsPort(std::shared_ptr<ChatPort> engine, ChatWindowsDeps deps);
    ~ChatWindowsPort() override;

    bool open_window(ChatStyle style, PetHost* host) override;
    void sync_look_to_chat(const std::string& question, const std::string& reply) override;
    bool close_session_writers(double bound_s) override;

    void flush_memory_hits(double budget_s) override { engine_->flush_memory_hits(budget_s); }
    void remove_reply_listener() override { engine_->remove_reply_listener(); }
    bool stop_memory_extraction(double budget_s) override {
        return engine_->stop_memory_extraction(budget_s);
    }
    bool open_quick_chat(PetHost* host) override { return engine_->open_quick_chat(host); }
    bool window_visible() const override;
    bool open_settings(std::function<void()> finished) override;
    void present_settings() override;
    std::function<void(const QStringList&)> make_file_interpret_offer() override {
        return engine_->make_file_interpret_offer();
    }

    chat_windows::modern::ChatWindow* modern_window() const { return window_; }
    chat_windows::classic::ChatWindow* classic_window() const { return classic_; }
    settings::ChatSettingsDialog* settings_dialog() const { return settings_; }

  private:
    template <typename Window>
    void present(QPointer<Window>& window, std::unique_ptr<OverlayChatHost>& bound, PetHost* host);

    std::shared_ptr<ChatPort> engine_;
    ChatWindowsDeps deps_;
    std::unique_ptr<OverlayChatHost> host_;
    std::unique_ptr<OverlayChatHost> classic_host_;
    QPointer<chat_windows::modern::ChatWindow> window_;
    QPointer<chat_windows::classic::ChatWindow> classic_;
    QPointer<settings::ChatSettingsDialog> settings_;
    // The style opened last: a look at the screen goes into its window.
    ChatStyle current_ = ChatStyle::Modern;
};

}  // namespace pet::app
