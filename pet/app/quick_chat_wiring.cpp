#include "pet/app/quick_chat_wiring.h"

#include <utility>

#include "pet/config/config_view.h"
#include "pet/quick_chat/quick_chat_bubble.h"

namespace pet::app {

namespace {

// One opening's pet as the bubble asks it.
class AnchorSurface final : public quick_chat::QuickChatSurface {
  public:
    explicit AnchorSurface(std::shared_ptr<overlay::SpriteChatAnchor> anchor)
        : anchor_(std::move(anchor)) {}

    std::optional<QRect> visible_content_rect() const override {
        // A pet that is gone leaves the bubble where it was.
        const QRect body = anchor_->visible_content_rect();
        return body.isEmpty() ? std::nullopt : std::optional<QRect>(body);
    }
    std::optional<bool> presentation_valid() const override {
        return anchor_->presentation_valid();
    }
    bool on_open_chat() override {
        anchor_->on_open_chat();
        return true;
    }

  private:
    std::shared_ptr<overlay::SpriteChatAnchor> anchor_;
};

class OverlayQuickChat final : public overlay::QuickChatBubblePort {
  public:
    explicit OverlayQuickChat(std::shared_ptr<ConfigView> config)
        : config_(config), bubble_(std::make_unique<quick_chat::QuickChatBubble>(config)) {}

    void set_open_chat_callback(std::function<void()> open) override {
        bubble_->open_chat_callback = std::move(open);
    }
    void refresh() override {
        bubble_->settings = config_->chat_settings();
        bubble_->refresh_session();
    }
    void show_for_pet(std::shared_ptr<overlay::SpriteChatAnchor> anchor) override {
        bubble_->show_for_pet(std::make_shared<AnchorSurface>(std::move(anchor)));
    }
    void switch_character(const std::string& character_id) override {
        bubble_->switch_character(character_id);
    }
    void save_session() override { bubble_->store().save(bubble_->session()); }
    void close() override { bubble_->close(); }

  private:
    std::shared_ptr<ConfigView> config_;
    std::unique_ptr<quick_chat::QuickChatBubble> bubble_;
};

}  // namespace

overlay::QuickChatFactory quick_chat_factory(std::shared_ptr<ConfigView> config) {
    return [config = std::move(config)]() -> std::unique_ptr<overlay::QuickChatBubblePort> {
        return std::make_unique<OverlayQuickChat>(config);
    };
}

}  // namespace pet::app
