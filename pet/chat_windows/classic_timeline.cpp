#include "pet/chat_windows/classic_timeline.h"

#include <algorithm>

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "pet/chat_windows/classic_message_bubble.h"
#include "pet/chat_windows/timeline_rows.h"

namespace pet::chat_windows::classic {

namespace {

QString to_q(const std::string& text) {
    return QString::fromStdString(text);
}

QHBoxLayout* row_of(MessageBubble* bubble) {
    return bubble_row(bubble, bubble->role() == QLatin1String("user"));
}

}  // namespace

int classic_bubble_max_width(int viewport_width) {
    return std::max(CLASSIC_BUBBLE_MIN_WIDTH, viewport_width * CLASSIC_BUBBLE_WIDTH_PERCENT / 100);
}

ClassicTimeline::ClassicTimeline(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("message-scroll"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    stack_ = new QStackedWidget();
    stack_->setObjectName(QStringLiteral("message-view"));

    empty_page_ = new QWidget(stack_);
    auto* empty_layout = new QVBoxLayout(empty_page_);
    empty_layout->setContentsMargins(28, 80, 28, 80);
    empty_label_ = new QLabel(QStringLiteral("先从一句问候开始吧\n我会在这里陪你聊天、记录和思考"),
                              empty_page_);
    empty_label_->setObjectName(QStringLiteral("empty-state"));
    empty_label_->setAlignment(Qt::AlignCenter);
    empty_label_->setWordWrap(true);
    empty_layout->addWidget(empty_label_, 0, Qt::AlignCenter);

    timeline_ = new QWidget(stack_);
    timeline_->setObjectName(QStringLiteral("message-timeline"));
    rows_ = new QVBoxLayout(timeline_);
    rows_->setContentsMargins(22, 24, 22, 24);
    rows_->setSpacing(16);
    rows_->addStretch(1);

    stack_->addWidget(empty_page_);
    stack_->addWidget(timeline_);
    stack_->setCurrentWidget(empty_page_);
    setWidget(stack_);

    // A pending anchor is held through every range change until a bottom
    // request or a clear drops it; the reader's own scrolling does not.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (anchor_)
            apply_anchor();
    });
}

QList<QWidget*> ClassicTimeline::background_panes() const {
    return {const_cast<ClassicTimeline*>(this), viewport(), stack_, empty_page_, timeline_};
}

MessageBubble* ClassicTimeline::make_bubble(const chat::ChatMessage& message) {
    auto* bubble =
        new MessageBubble(to_q(message.role), to_q(message.content), character_id_, timeline_);
    emit bubble_created(bubble);
    return bubble;
}

void ClassicTimeline::load(const std::vector<chat::ChatMessage>& messages) {
    clear_rows();
    messages_ = messages;
    const int count = static_cast<int>(messages_.size());
    hidden_count_ = hidden_before_last_page(count);
    ++bulk_;
    if (hidden_count_ > 0) {
        load_earlier_ = insert_load_earlier_row(*rows_, timeline_, hidden_count_);
        connect(load_earlier_, &QPushButton::clicked, this, &ClassicTimeline::load_earlier);
    }
    for (int i = hidden_count_; i < count; ++i)
        add(to_q(messages_[i].role), to_q(messages_[i].content));
    --bulk_;
    set_empty_state(count == 0);
    update_bubble_widths();
}

void ClassicTimeline::load_earlier() {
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
        apply_anchor();
        QTimer::singleShot(0, this, &ClassicTimeline::apply_anchor);
    }
}

MessageBubble* ClassicTimeline::add(const QString& role, const QString& text) {
    chat::ChatMessage message;
    message.role = role.toStdString();
    message.content = text.toStdString();
    MessageBubble* bubble = make_bubble(message);
    rows_->insertLayout(rows_->count() - 1, row_of(bubble));
    bubbles_.push_back(bubble);
    set_empty_state(false);
    if (bulk_ > 0)
        set_bubble_width(bubble);
    else
        update_bubble_widths();
    return bubble;
}

RowDropped ClassicTimeline::row_dropped() {
    return [this](QWidget* shown) {
        if (auto* bubble = qobject_cast<MessageBubble*>(shown))
            emit bubble_dropped(bubble);
    };
}

void ClassicTimeline::take_row(QLayoutItem* item) {
    drop_row(item, row_dropped());
}

void ClassicTimeline::remove_bubble(MessageBubble* bubble) {
    const auto found = std::find(bubbles_.begin(), bubbles_.end(), bubble);
    if (found == bubbles_.end())
        return;
    bubbles_.erase(found);
    drop_row_of(*rows_, bubble, row_dropped());
}

void ClassicTimeline::clear_rows() {
    drop_all_rows(*rows_, row_dropped());
    bubbles_.clear();
    load_earlier_ = nullptr;
    hidden_count_ = 0;
    anchor_.reset();
}

void ClassicTimeline::set_empty_state(bool empty) {
    stack_->setCurrentWidget(empty ? empty_page_ : timeline_);
}

bool ClassicTimeline::empty_page_shown() const {
    return stack_->currentWidget() == empty_page_;
}

void ClassicTimeline::set_bubble_width(MessageBubble* bubble) const {
    bubble->setMaximumWidth(classic_bubble_max_width(viewport()->width()));
}

void ClassicTimeline::update_bubble_widths() {
    for (MessageBubble* bubble : bubbles_)
        set_bubble_width(bubble);
}

bool ClassicTimeline::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &ClassicTimeline::update_bubble_widths);
    return QScrollArea::viewportEvent(event);
}

bool ClassicTimeline::near_bottom() const {
    const QScrollBar* bar = verticalScrollBar();
    // A view put at the bottom and not moved since still follows, however
    // much the last piece grew the content before its late scroll came.
    return bar->value() == bottom_value_ || scrolled_near_bottom(*bar);
}

void ClassicTimeline::scroll_to_bottom() {
    anchor_.reset();
    apply_bottom();
    QTimer::singleShot(TIMELINE_LATE_BOTTOM_MS, this, [this] {
        // A reader who scrolled away in between keeps the place.
        if (near_bottom())
            apply_bottom();
    });
}

void ClassicTimeline::apply_bottom() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    bottom_value_ = verticalScrollBar()->value();
}

void ClassicTimeline::apply_anchor() {
    if (!anchor_ || applying_anchor_)
        return;
    if (!anchor_->bubble) {
        anchor_.reset();
        return;
    }
    // The new rows need their places and the area its range before the
    // anchor is read.
    applying_anchor_ = true;
    settle_rows(*rows_);
    applying_anchor_ = false;
    if (!anchor_ || !anchor_->bubble)
        return;
    const int y = anchor_->bubble->mapTo(widget(), QPoint(0, 0)).y();
    const int target = std::max(0, y - anchor_->offset);
    if (target != verticalScrollBar()->value())
        verticalScrollBar()->setValue(target);
}

}  // namespace pet::chat_windows::classic
