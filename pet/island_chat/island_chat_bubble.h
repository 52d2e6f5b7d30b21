// The quick chat bubble anchored to the dynamic island instead of a pet.
// While every pet is hidden a click on the island opens it for a question,
// an answer nobody could see pops up in it as a preview, and the short
// feedback the hidden pets would have shown is redirected into it; a button
// brings the pets back. Sending, streaming, storing, the preview and the
// close-when-inactive rule are the quick chat's. GUI thread only.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

#include "pet/island_chat/auto_collapse.h"
#include "pet/quick_chat/quick_chat_bubble.h"

class QPushButton;
class QTimer;

namespace pet::island_chat {

inline const QString ISLAND_CHAT_TITLE = QStringLiteral("灵动岛对话");

class IslandChatBubble : public quick_chat::QuickChatBubble {
    Q_OBJECT

  public:
    // Over the view of the shared chat identity; not shown yet.
    explicit IslandChatBubble(std::shared_ptr<ConfigView> config, AutoCollapse::Clock clock = {});

    // Anchors at the island's window and shows there. `activate`: for
    // typing, focus in the text field, no auto-collapse; otherwise a
    // preview that takes no focus and closes by itself after 15 s. A reply
    // text replaces what the bubble shows.
    void show_for_island(QWidget* island, bool activate = true,
                         const std::optional<QString>& reply_text = std::nullopt);
    // Shows a text without sending or storing it; callers ask
    // request_in_flight() first, as an awaited answer is given up.
    void show_reply(const QString& text);
    // A preview whose subtitle goes to the hint; a duration above 0 replaces
    // the 15 s for this showing. A newer feedback replaces an older one.
    void show_feedback(QWidget* island, const QString& text, const QString& subtitle = {},
                       int duration_ms = 0);
    // Under the island where it stood at the last showing, over it when
    // there is no room below; it does not follow later moves.
    void position_near_pet() override;

    QPushButton* show_pets_button() const { return show_pets_button_; }
    const AutoCollapse& auto_collapse() const { return collapse_; }
    // The auto-collapse timer's expiry.
    void collapse_when_due();

  signals:
    // "显示桌宠" clicked.
    void show_pet_requested();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void arm_collapse_timer();

    QPointer<QWidget> anchor_;
    QRect anchor_geometry_;
    AutoCollapse collapse_;
    QTimer* collapse_timer_ = nullptr;
    QPushButton* show_pets_button_ = nullptr;
};

}  // namespace pet::island_chat
