// The modern chat window's message area: the empty page or the timeline of
// bubbles, shown a page of 50 messages at a time with a row that loads the
// earlier ones above without moving what the user reads, bubble widths
// from the viewport, and the view following new output at the bottom
// unless the user scrolled up to read.
#pragma once

#include <optional>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QScrollArea>

#include "pet/chat/chat_message.h"
#include "pet/chat_windows/timeline_rows.h"

class QLabel;
class QLayoutItem;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace pet::chat_windows::modern {

class MessageBubble;

inline constexpr int TIMELINE_WIDE_MARGIN = 76;
inline constexpr int TIMELINE_COMPACT_MARGIN = 22;
inline constexpr int TIMELINE_MIN_AVAILABLE_WIDTH = 320;
inline constexpr int TIMELINE_MIN_USER_WIDTH = 220;
inline constexpr int TIMELINE_USER_WIDTH_PERCENT = 66;

// The width an assistant bubble takes and the most a user bubble may take
// for a viewport width and the timeline's side margin.
struct BubbleWidths {
    int assistant = 0;
    int user_max = 0;
};
BubbleWidths bubble_widths(int viewport_width, int side_margin);

class ChatTimeline : public QScrollArea {
    Q_OBJECT

  public:
    explicit ChatTimeline(QWidget* parent = nullptr);

    // Gives new bubbles their avatar letter.
    void set_character_id(const QString& character_id) { character_id_ = character_id; }

    // Rebuilds with the last page of `messages`, their thinking restored
    // folded.
    void load(const std::vector<chat::ChatMessage>& messages);
    // The previous page above the shown bubbles; the bubble that was first
    // stays where it was in the viewport.
    void load_earlier();
    MessageBubble* add(const QString& role, const QString& text);
    void remove_bubble(MessageBubble* bubble);
    // Every row, the load-earlier row and the hidden count.
    void clear_rows();
    void set_empty_state(bool empty);
    bool empty_page_shown() const;

    // The left and right margin of the rows (wide or compact).
    void set_side_margin(int margin);
    int side_margin() const { return side_margin_; }
    void update_bubble_widths();

    // Asks for the newest content; `always` also resumes following.
    void request_bottom(bool always = false);
    bool following() const { return follow_output_; }
    // A new turn follows its output again.
    void set_following(bool follow) { follow_output_ = follow; }

    const std::vector<MessageBubble*>& bubbles() const { return bubbles_; }
    int hidden_count() const { return hidden_count_; }
    QPushButton* load_earlier_button() const { return load_earlier_; }
    QLabel* empty_label() const { return empty_label_; }

  signals:
    // Every bubble made here, added or prepended: its owner connects it.
    void bubble_created(MessageBubble* bubble);
    // Deleted with its row (also by clear_rows).
    void bubble_dropped(MessageBubble* bubble);
    // The empty page or the timeline was switched to.
    void page_changed();

  protected:
    bool viewportEvent(QEvent* event) override;

  private:
    MessageBubble* make_bubble(const chat::ChatMessage& message);
    void set_bubble_width(MessageBubble* bubble) const;
    void restore_thinking(MessageBubble* bubble, const chat::ChatMessage& message) const;
    void on_value_changed(int value);
    void on_range_changed();
    bool near_bottom() const;
    void apply_bottom();
    void apply_anchor();
    void set_value_by_program(int value);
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
    int side_margin_ = TIMELINE_WIDE_MARGIN;
    struct Anchor {
        QPointer<MessageBubble> bubble;
        int offset = 0;
    };
    std::optional<Anchor> anchor_;
    bool follow_output_ = true;
    bool pin_ = true;
    bool program_scroll_ = false;
    bool applying_anchor_ = false;
};

}  // namespace pet::chat_windows::modern
