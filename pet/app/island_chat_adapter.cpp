#include "pet/app/island_chat_adapter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <string>
#include <utility>

#include "pet/config/config_view.h"
#include "pet/island_chat/island_chat_bubble.h"
#include "pet/media/catalogue.h"

namespace pet::app {

namespace {

std::string character_of(const ConfigView& view) {
    const json::Json value = view.get("character", json::Json(""));
    const std::string id = value.is_string() ? value.get<std::string>() : std::string();
    return id.empty() ? std::string(media::DEFAULT_CHARACTER) : id;
}

class IslandChatBubbleWindow final : public IslandChatBubble {
  public:
    IslandChatBubbleWindow(std::shared_ptr<ConfigView> identity, IslandChatBubbleHooks hooks,
                           island_chat::AutoCollapse::Clock clock)
        : identity_(std::move(identity)),
          hooks_(std::move(hooks)),
          bubble_(new island_chat::IslandChatBubble(identity_, std::move(clock))) {
        if (hooks_.show_pets) {
            QObject::connect(bubble_.data(), &island_chat::IslandChatBubble::show_pet_requested,
                             bubble_.data(), hooks_.show_pets);
        }
    }
    ~IslandChatBubbleWindow() override {
        // Late at quit the platform may be gone; the application's end
        // takes the window then.
        if (!QCoreApplication::closingDown()) {
            delete bubble_.data();
        }
    }
    bool alive() const override { return !bubble_.isNull(); }
    bool visible() const override { return bubble_ && bubble_->isVisible(); }
    void close() override {
        if (bubble_) {
            bubble_->close();
        }
    }
    bool request_in_flight() const override { return bubble_ && bubble_->request_in_flight(); }
    void switch_character(const std::string& character_id) override {
        if (bubble_) {
            bubble_->switch_character(character_id);
        }
    }

    void show_for_island(IslandWindow& island, bool activate,
                         const std::optional<std::string>& reply_text) override {
        QWidget* anchor = island.window_widget();
        if (!bubble_ || anchor == nullptr) {
            return;
        }
        bubble_->open_chat_callback = hooks_.open_full_chat;
        bubble_->settings = identity_->chat_settings();
        // The main pet may have changed character since the last opening;
        // the same character changes nothing.
        bubble_->switch_character(character_of(*identity_));
        bubble_->refresh_session();
        std::optional<QString> reply;
        if (reply_text) {
            reply = QString::fromStdString(*reply_text);
        }
        bubble_->show_for_island(anchor, activate, reply);
    }

    void show_feedback(IslandWindow& island, const std::string& text, const std::string& subtitle,
                       int duration_ms) override {
        QWidget* anchor = island.window_widget();
        if (!bubble_ || anchor == nullptr) {
            return;
        }
        bubble_->open_chat_callback = hooks_.open_full_chat;
        bubble_->show_feedback(anchor, QString::fromStdString(text),
                               QString::fromStdString(subtitle), duration_ms);
    }

  private:
    std::shared_ptr<ConfigView> identity_;
    IslandChatBubbleHooks hooks_;
    QPointer<island_chat::IslandChatBubble> bubble_;
};

}  // namespace

std::shared_ptr<IslandChatBubble> make_island_chat_bubble(std::shared_ptr<ConfigView> identity,
                                                          IslandChatBubbleHooks hooks,
                                                          island_chat::AutoCollapse::Clock clock) {
    if (!identity) {
        return std::make_shared<IslandChatBubble>();
    }
    return std::make_shared<IslandChatBubbleWindow>(std::move(identity), std::move(hooks),
                                                    std::move(clock));
}

}  // namespace pet::app
