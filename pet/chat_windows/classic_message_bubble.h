// One message of the classic chat window: a round letter badge beside a
// column with the sender, the text (a reply as Markdown, everything else
// plain), a status line and a retry button for a failed reply. A right
// click offers to pin the text to the character's memory.
#pragma once

#include <QtWidgets/QFrame>

class QLabel;
class QMenu;
class QPushButton;

namespace pet::chat_windows::classic {

inline constexpr int BUBBLE_AVATAR_SIZE = 34;

class MessageBubble : public QFrame {
    Q_OBJECT

  public:
    // `role` is "user" or "assistant"; the character id gives the badge its
    // letter.
    explicit MessageBubble(const QString& role, const QString& content = {},
                           const QString& character_id = {}, QWidget* parent = nullptr);

    QString role() const { return role_; }
    // The raw text as set, never the HTML.
    QString content() const { return raw_text_; }
    // A failure's text is never Markdown: a service's error body must not
    // bring links of its own.
    void set_content(const QString& text, bool markdown = true);
    // "normal", "streaming", "error" or "stopped".
    void set_state(const QString& state);
    QString state() const { return state_; }

    QLabel* avatar() const { return avatar_; }
    QLabel* body() const { return body_; }
    QLabel* status_label() const { return status_; }
    QPushButton* retry_button() const { return retry_; }

    // The pin menu for the current text; nothing for a blank one.
    QMenu* make_context_menu();

  signals:
    void retry_requested();
    void pin_requested();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void open_link(const QString& target) const;

    QString role_;
    QString state_ = QStringLiteral("normal");
    QString raw_text_;
    QLabel* avatar_ = nullptr;
    QLabel* meta_ = nullptr;
    QLabel* body_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* retry_ = nullptr;
};

}  // namespace pet::chat_windows::classic
