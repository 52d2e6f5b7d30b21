// The classic chat window's message area: the empty page or the timeline
// of bubbles, a page of 50 messages at a time with a row that loads the
// earlier ones above without moving what the user reads. It scrolls only
// when asked to.
#pragma once

#include <optional>
#include <vector>

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>

#include "pet/chat/chat_message.h"
#include "pet/chat_windows/timeline_rows.h"

class QLabel;
class QLayoutItem;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace pet::chat_windows::classic {

class MessageBubble;

inline constexpr int CLASSIC_BUBBLE_WIDTH_PERCENT = 72;
inline constexpr int CLASSIC_BUBBLE_MIN_WIDTH = 320;

// The most a bubble may take of a viewport this wide.
int classic_bubble_max_width(int viewport_width);

class ClassicTimeline : public QScrollArea {
    Q_OBJECT

  public:
    explicit ClassicTimeline(QWidget* parent = nullptr);

    void set_character_id(const QString& character_id) { character_id_ = character_id; }

    // Rebuilds with the last page of `messages`.
    void load(const std::vector<chat::ChatMessage>& messages);
    // The previous page above; the bubble that was first stays in place.
    void load_earlier();
    MessageBubble* add(const QString& role, const QString& text);
    void remove_bubble(MessageBubble* bubble);
    void clear_rows();
    void set_empty_state(bool empty);
    bool empty_page_shown() const;
    void update_bubble_widths();

    // The scroll bar at its end, now and once more after late layouts.
    void scroll_to_bottom();
    bool near_bottom() const;

    const std::vector<MessageBubble*>& bubbles() const { return bubbles_; }
    int hidden_count() const { return hidden_count_; }
    QPushButton* load_earlier_button() const { return load_earlier_; }
    QLabel* empty_label() const { return empty_label_; }
    // The panes that drop their own background under a wallpaper.
    QList<QWidget*> background_panes() const;

  signals:
    void bubble_created(MessageBubble* bubble);
    void bubble_dropped(MessageBubble* bubble);

  protected:
    bool viewportEvent(QEvent* event) override;

  private:
    MessageBubble* make_bubble(const chat::ChatMessage& message);
    void set_bubble_width(MessageBubble* bubble) const;
    void apply_anchor();
    void apply_bottom();
    RowDropped row_dropped();
    void take_row(QLayoutItem* item);

    QString character_id_;
    std::vector<chat::ChatMessage> messages_;
    std::vector<MessageBubble*> bubbles_;
    QStackedWidget* stack_ = nullptr;
    QWidget* empty_page_ = nullptr;
    QLabel* empty_label_ = nullptr;
    QWidget* timeline_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* load_earlier_ = nullptr;
    int hidden_count_ = 0;
    int bulk_ = 0;
    struct Anchor {
        QPointer<MessageBubble> bubble;
        int offset = 0;
    };
    std::optional<Anchor> anchor_;
    bool applying_anchor_ = false;
    // Where the last move to the bottom left the view; none before one.
    int bottom_value_ = -1;
};

}  // namespace pet::chat_windows::classic
