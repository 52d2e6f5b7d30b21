#include "pet/island_chat/island_chat_bubble.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <utility>

#include "pet/island_chat/island_bubble_placement.h"

namespace pet::island_chat {

IslandChatBubble::IslandChatBubble(std::shared_ptr<ConfigView> config, AutoCollapse::Clock clock)
    : QuickChatBubble(std::move(config)),
      collapse_(std::move(clock)),
      collapse_timer_(new QTimer(this)) {
    // A preview must not take the keyboard from whatever the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(ISLAND_CHAT_TITLE);
    title_label()->setText(ISLAND_CHAT_TITLE);

    auto* row = new QWidget(this);
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(0, 0, 0, 0);
    show_pets_button_ = new QPushButton(QStringLiteral("显示桌宠"), row);
    // Styled like every other button of the bubble.
    show_pets_button_->setObjectName(QStringLiteral("quick-chat-send"));
    row_layout->addWidget(show_pets_button_);
    row_layout->addStretch(1);
    auto* outer = qobject_cast<QBoxLayout*>(layout());
    outer->insertWidget(outer->indexOf(open_chat_row()) + 1, row);
    connect(show_pets_button_, &QPushButton::clicked, this, &IslandChatBubble::show_pet_requested);

    collapse_timer_->setSingleShot(true);
    collapse_timer_->setTimerType(Qt::PreciseTimer);
    connect(collapse_timer_, &QTimer::timeout, this, &IslandChatBubble::collapse_when_due);
}

void IslandChatBubble::show_for_island(QWidget* island, bool activate,
                                       const std::optional<QString>& reply_text) {
    anchor_ = island;
    if (island != nullptr) {
        anchor_geometry_ = island->geometry();
    }
    if (reply_text) {
        show_reply(*reply_text);
    }
    collapse_.shown(activate);
    arm_collapse_timer();
    position_near_pet();
    show();
    if (activate) {
        raise();
        activateWindow();
        input()->setFocus(Qt::OtherFocusReason);
    }
}

void IslandChatBubble::show_reply(const QString& text) {
    show_text(text);
}

void IslandChatBubble::show_feedback(QWidget* island, const QString& text, const QString& subtitle,
                                     int duration_ms) {
    show_for_island(island, false, text);
    hint_label()->setText(subtitle);
    collapse_.feedback_shown(duration_ms);
    arm_collapse_timer();
}

void IslandChatBubble::position_near_pet() {
    if (anchor_.isNull()) {
        return;
    }
    const QRect available = available_area(anchor_geometry_);
    adjustSize();
    const IslandBubblePlacement placed = place_at_island(anchor_geometry_, available, size());
    move(placed.top_left);
    set_tail_up(placed.tail_up);
}

void IslandChatBubble::collapse_when_due() {
    if (collapse_.fire(QApplication::activeWindow() == this)) {
        close();
        return;
    }
    // Fired early, or kept open by the user: whatever is left runs on.
    arm_collapse_timer();
}

void IslandChatBubble::arm_collapse_timer() {
    const std::optional<long long> left = collapse_.remaining_ms();
    if (left) {
        collapse_timer_->start(static_cast<int>(*left));
    } else {
        collapse_timer_->stop();
    }
}

void IslandChatBubble::hideEvent(QHideEvent* event) {
    // A hidden bubble has nothing to collapse; an expiry would only stop
    // what it asked.
    collapse_.stop();
    collapse_timer_->stop();
    QuickChatBubble::hideEvent(event);
}

}  // namespace pet::island_chat
