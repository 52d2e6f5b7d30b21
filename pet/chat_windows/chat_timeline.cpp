#include "pet/chat_windows/chat_timeline.h"

#include <algorithm>

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "pet/chat_windows/message_bubble.h"
#include "pet/chat_windows/timeline_rows.h"

namespace pet::chat_windows::modern {

namespace {

constexpr int TIMELINE_VERTICAL_MARGIN = 30;
constexpr int TIMELINE_SPACING = 24;

QString to_q(const std::string& text) {
    return QString::fromStdString(text);
}

QStringList to_list(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& line : lines)
        out << to_q(line);
    return out;
}

}  // namespace

BubbleWidths bubble_widths(int viewport_width, int side_margin) {
    const int available = std::max(TIMELINE_MIN_AVAILABLE_WIDTH, viewport_width - 2 * side_margin);
    return {available,
            std::max(TIMELINE_MIN_USER_WIDTH, available * TIMELINE_USER_WIDTH_PERCENT / 100)};
}

ChatTimeline::ChatTimeline(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("message-scroll"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    stack_ = new QStackedWidget();
    stack_->setObjectName(QStringLiteral("message-view"));
    stack_->setAutoFillBackground(false);

    empty_page_ = new QWidget(stack_);
    empty_page_->setAutoFillBackground(false);
    auto* empty_layout = new QVBoxLayout(empty_page_);
    empty_layout->setContentsMargins(60, 20, 60, 20);
    empty_label_ =
        new QLabel(QStringLiteral("有什么可以帮你的吗？\n和桌宠开始一段新的对话"), empty_page_);
    empty_label_->setObjectName(QStringLiteral("empty-state"));
    empty_label_->setAlignment(Qt::AlignCenter);
    empty_label_->setWordWrap(true);
    empty_layout->addWidget(empty_label_, 0, Qt::AlignCenter);

    timeline_ = new QWidget(stack_);
    timeline_->setObjectName(QStringLiteral("message-timeline"));
    timeline_->setAutoFillBackground(false);
    rows_ = new QVBoxLayout(timeline_);
    rows_->setContentsMargins(side_margin_, TIMELINE_VERTICAL_MARGIN, side_margin_,
                              TIMELINE_VERTICAL_MARGIN);
    rows_->setSpacing(TIMELINE_SPACING);
    rows_->addStretch(1);

    stack_->addWidget(empty_page_);
    stack_->addWidget(timeline_);
    stack_->setCurrentWidget(empty_page_);
    setWidget(stack_);

    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ChatTimeline::on_value_changed);
    connect(bar, &QScrollBar::rangeChanged, this, &ChatTimeline::on_range_changed);
}

MessageBubble* ChatTimeline::make_bubble(const chat::ChatMessage& message) {
    auto* bubble =
        new MessageBubble(to_q(message.role), to_q(message.content), character_id_, timeline_);
    emit bubble_created(bubble);
    return bubble;
}

void ChatTimeline::restore_thinking(MessageBubble* bubble, const chat::ChatMessage& message) const {
    if (!message.reasoning.empty() || !message.activity.empty())
        bubble->restore_thinking(to_q(message.reasoning), to_list(message.activity));
}

namespace {

QHBoxLayout* row_of(MessageBubble* bubble) {
    return bubble_row(bubble, bubble->role() == QLatin1String("user"));
}

}  // namespace

void ChatTimeline::load(const std::vector<chat::ChatMessage>& messages) {
    clear_rows();
    messages_ = messages;
    const int count = static_cast<int>(messages_.size());
    hidden_count_ = hidden_before_last_page(count);
    ++bulk_;
    if (hidden_count_ > 0) {
        load_earlier_ = insert_load_earlier_row(*rows_, timeline_, hidden_count_);
        connect(load_earlier_, &QPushButton::clicked, this, &ChatTimeline::load_earlier);
    }
    for (int i = hidden_count_; i < count; ++i) {
        MessageBubble* bubble = add(to_q(messages_[i].role), to_q(messages_[i].content));
        restore_thinking(bubble, messages_[i]);
    }
    --bulk_;
    set_empty_state(count == 0);
    update_bubble_widths();
    request_bottom();
}

void ChatTimeline::load_earlier() {
    if (hidden_count_ <= 0)
        return;
    const int start = earlier_page_start(hidden_count_);
    std::optional<Anchor> anchor;
    if (!bubbles_.empty()) {
        MessageBubble* first = bubbles_.front();
        anchor =
            Anchor{first, first->mapTo(widget(), QPoint(0, 0)).y() - verticalScrollBar()->value()};
    }
    ++bulk_;
    const int position = load_earlier_ ? 1 : 0;
    for (int i = hidden_count_ - 1; i >= start; --i) {
        MessageBubble* bubble = make_bubble(messages_[i]);
        rows_->insertLayout(position, row_of(bubble));
        bubbles_.insert(bubbles_.begin(), bubble);
        set_bubble_width(bubble);
        restore_thinking(bubble, messages_[i]);
    }
    hidden_count_ = start;
    if (hidden_count_ > 0) {
        load_earlier_->setText(load_earlier_text(hidden_count_));
    } else if (load_earlier_) {
        take_row(rows_->takeAt(0));
        load_earlier_ = nullptr;
    }
    --bulk_;
    set_empty_state(false);
    update_bubble_widths();
    if (anchor) {
        anchor_ = anchor;
        QTimer::singleShot(0, this, &ChatTimeline::apply_anchor);
    }
}

MessageBubble* ChatTimeline::add(const QString& role, const QString& text) {
    chat::ChatMessage message;
    message.role = role.toStdString();
    message.content = text.toStdString();
    MessageBubble* bubble = make_bubble(message);
    rows_->insertLayout(rows_->count() - 1, row_of(bubble));
    bubbles_.push_back(bubble);
    set_empty_state(false);
    if (bulk_ > 0) {
        set_bubble_width(bubble);
        return bubble;
    }
    update_bubble_widths();
    request_bottom(role == QLatin1String("user"));
    return bubble;
}

RowDropped ChatTimeline::row_dropped() {
    return [this](QWidget* shown) {
        if (auto* bubble = qobject_cast<MessageBubble*>(shown))
            emit bubble_dropped(bubble);
    };
}

void ChatTimeline::take_row(QLayoutItem* item) {
    drop_row(item, row_dropped());
}

void ChatTimeline::remove_bubble(MessageBubble* bubble) {
    const auto found = std::find(bubbles_.begin(), bubbles_.end(), bubble);
    if (found == bubbles_.end())
        return;
    bubbles_.erase(found);
    drop_row_of(*rows_, bubble, row_dropped());
    if (bubbles_.empty())
        set_empty_state(true);
}

void ChatTimeline::clear_rows() {
    drop_all_rows(*rows_, row_dropped());
    bubbles_.clear();
    load_earlier_ = nullptr;
    hidden_count_ = 0;
    anchor_.reset();
}

void ChatTimeline::set_empty_state(bool empty) {
    QWidget* page = empty ? empty_page_ : timeline_;
    if (stack_->currentWidget() != page) {
        stack_->setCurrentWidget(page);
        empty_label_->setVisible(empty);
    }
    if (bulk_ == 0)
        emit page_changed();
}

bool ChatTimeline::empty_page_shown() const {
    return stack_->currentWidget() == empty_page_;
}

void ChatTimeline::set_side_margin(int margin) {
    side_margin_ = margin;
    rows_->setContentsMargins(margin, TIMELINE_SPACING, margin, TIMELINE_SPACING);
}

void ChatTimeline::set_bubble_width(MessageBubble* bubble) const {
    const BubbleWidths widths = bubble_widths(viewport()->width(), side_margin_);
    if (bubble->role() == QLatin1String("user")) {
        bubble->setMinimumWidth(0);
        bubble->setMaximumWidth(widths.user_max);
    } else {
        bubble->setMinimumWidth(widths.assistant);
        bubble->setMaximumWidth(widths.assistant);
    }
}

void ChatTimeline::update_bubble_widths() {
    for (MessageBubble* bubble : bubbles_)
        set_bubble_width(bubble);
}

bool ChatTimeline::viewportEvent(QEvent* event) {
    // The viewport also narrows when the scroll bar appears, without the
    // area itself being resized.
    if (event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &ChatTimeline::update_bubble_widths);
    return QScrollArea::viewportEvent(event);
}

bool ChatTimeline::near_bottom() const {
    return scrolled_near_bottom(*verticalScrollBar());
}

void ChatTimeline::on_value_changed(int /*value*/) {
    if (program_scroll_)
        return;
    anchor_.reset();
    follow_output_ = near_bottom();
    if (!follow_output_)
        pin_ = false;
}

void ChatTimeline::on_range_changed() {
    if (anchor_) {
        apply_anchor();
        return;
    }
    if (pin_ && follow_output_)
        apply_bottom();
}

void ChatTimeline::request_bottom(bool always) {
    if (always)
        follow_output_ = true;
    anchor_.reset();
    pin_ = true;
    apply_bottom();
    QTimer::singleShot(0, this, &ChatTimeline::apply_bottom);
    QTimer::singleShot(TIMELINE_LATE_BOTTOM_MS, this, &ChatTimeline::apply_bottom);
}

void ChatTimeline::apply_bottom() {
    // A reader who scrolled up keeps the place, however late a request
    // lands.
    if (!follow_output_)
        return;
    QScrollBar* bar = verticalScrollBar();
    set_value_by_program(bar->maximum());
    if (bar->value() == bar->maximum())
        pin_ = false;
}

void ChatTimeline::apply_anchor() {
    if (!anchor_ || applying_anchor_)
        return;
    if (!anchor_->bubble) {
        anchor_.reset();
        return;
    }
    // The rows just added must have their places and the area its new
    // range before the anchor is read; settling posts range changes that
    // come back here.
    applying_anchor_ = true;
    settle_rows(*rows_);
    applying_anchor_ = false;
    if (!anchor_ || !anchor_->bubble)
        return;
    const int y = anchor_->bubble->mapTo(widget(), QPoint(0, 0)).y();
    const int target = std::max(0, y - anchor_->offset);
    if (target != verticalScrollBar()->value())
        set_value_by_program(target);
}

void ChatTimeline::set_value_by_program(int value) {
    program_scroll_ = true;
    verticalScrollBar()->setValue(value);
    program_scroll_ = false;
}

}  // namespace pet::chat_windows::modern
