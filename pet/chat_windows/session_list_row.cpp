#include "pet/chat_windows/session_list_row.h"

#include <QtCore/QPoint>
#include <QtGui/QEnterEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include "pet/chat_windows/chat_tool_button.h"
#include "pet/menu/vector_icons.h"

namespace pet::chat_windows::modern {

namespace {

constexpr int ROW_MENU_ICON_SIZE = 16;

const char* const ROW_MENU_STYLE =
    "QMenu#session-action-menu { background: #ffffff; border: 1px solid #e1e5eb; "
    "border-radius: 10px; padding: 5px; }\n"
    "QMenu#session-action-menu::item { min-height: 25px; padding: 3px 24px 3px 9px; "
    "border-radius: 7px; color: #252a32; }\n"
    "QMenu#session-action-menu::item:selected { background: #f0f3f8; }\n"
    "QMenu#session-action-menu::item:disabled { color: #9aa1ab; }\n"
    "QMenu#session-action-menu::separator { height: 1px; background: #eef0f4; "
    "margin: 4px 8px; }\n";

}  // namespace

SessionListRow::SessionListRow(const QString& session_id, const QString& title, QWidget* parent)
    : QFrame(parent), session_id_(session_id), title_(title) {
    setObjectName(QStringLiteral("session-row"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 4, 0);
    layout->setSpacing(5);

    select_button_ = new QToolButton(this);
    select_button_->setObjectName(QStringLiteral("session-select-button"));
    select_button_->setCheckable(true);
    select_button_->setFixedSize(22, 22);
    select_button_->setText(QStringLiteral("✓"));
    select_button_->setAccessibleName(QStringLiteral("选择会话"));
    select_button_->hide();
    connect(select_button_, &QToolButton::toggled, this,
            [this](bool checked) { emit selection_requested(session_id_, checked); });

    title_label_ = new QLabel(title, this);
    title_label_->setObjectName(QStringLiteral("session-row-title"));
    // Clicks on the title must reach the list so that they pick the row.
    title_label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A long title is clipped by the column instead of widening it.
    title_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The title's width changes with the row and with the select button.
    title_label_->installEventFilter(this);

    more_button_ = make_chat_tool_button(this, QStringLiteral("session-more-button"),
                                         QStringLiteral("more"), QStringLiteral("会话操作"));
    more_button_->hide();
    connect(more_button_, &QToolButton::clicked, this, &SessionListRow::open_menu);

    layout->addWidget(select_button_);
    layout->addWidget(title_label_, 1);
    layout->addWidget(more_button_);
}

bool SessionListRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_label_ && event->type() == QEvent::Resize)
        fit_title();
    return QFrame::eventFilter(watched, event);
}

void SessionListRow::fit_title() {
    title_label_->setText(
        title_label_->fontMetrics().elidedText(title_, Qt::ElideRight, title_label_->width()));
}

void SessionListRow::set_selection_mode(bool enabled, bool selected) {
    {
        const QSignalBlocker quiet(select_button_);
        select_button_->setChecked(selected);
    }
    select_button_->setVisible(enabled);
    more_button_->hide();
}

void SessionListRow::open_menu() {
    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("session-action-menu"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setStyleSheet(QString::fromLatin1(ROW_MENU_STYLE));
    const struct {
        const char* label;
        const char* icon;
        SessionRowAction action;
    } entries[] = {
        {"重命名", "rename", SessionRowAction::Rename},
        {"置顶 / 取消置顶", "pin", SessionRowAction::Pin},
        {"删除", "clear", SessionRowAction::Delete},
    };
    for (const auto& entry : entries) {
        QAction* item = popup->addAction(
            menu::vector_widget_icon(popup, QString::fromLatin1(entry.icon), ROW_MENU_ICON_SIZE),
            QString::fromUtf8(entry.label));
        const SessionRowAction action = entry.action;
        connect(item, &QAction::triggered, this,
                [this, action] { emit action_requested(session_id_, action); });
    }
    popup->popup(more_button_->mapToGlobal(more_button_->rect().bottomRight()));
}

void SessionListRow::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    if (select_button_->isHidden())
        more_button_->show();
}

void SessionListRow::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    if (!more_button_->underMouse())
        more_button_->hide();
}

}  // namespace pet::chat_windows::modern
