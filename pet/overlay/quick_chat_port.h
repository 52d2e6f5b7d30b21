// The quick chat bubble as the overlay sees it: the chat front end lives
// outside the overlay, and the application hands the shell a factory of
// bubbles when chat is enabled. One bubble per shell, anchored at whichever
// pet's speech bubble was clicked; it always talks as the main pet.
#pragma once

#include <QRect>

#include <functional>
#include <memory>
#include <string>

namespace pet::sprite {
class PetSprite;
}  // namespace pet::sprite

namespace pet::overlay {

class OverlayShell;

// The pet the quick chat stands over; a new one at every opening, so that
// a reply for an earlier opening is no longer shown.
class SpriteChatAnchor {
  public:
    SpriteChatAnchor(OverlayShell& shell, sprite::PetSprite* sprite);

    // The sprite is still one of the shell's pets.
    bool presentation_valid() const;
    // The sprite's body in global coordinates, as its speech bubble
    // anchors; empty once the sprite or its window is gone.
    QRect visible_content_rect() const;
    void on_open_chat();

  private:
    OverlayShell& shell_;
    sprite::PetSprite* sprite_;
};

class QuickChatBubblePort {
  public:
    virtual ~QuickChatBubblePort() = default;
    virtual void set_open_chat_callback(std::function<void()> open) = 0;
    // Fresh chat settings and the newest session, before a later showing.
    virtual void refresh() = 0;
    virtual void show_for_pet(std::shared_ptr<SpriteChatAnchor> anchor) = 0;
    virtual void switch_character(const std::string& character_id) = 0;
    // Writes the conversation as it stands.
    virtual void save_session() = 0;
    virtual void close() = 0;
};

using QuickChatFactory = std::function<std::unique_ptr<QuickChatBubblePort>()>;

}  // namespace pet::overlay
