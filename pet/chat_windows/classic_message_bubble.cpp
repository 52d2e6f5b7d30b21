#include "pet/chat_windows/classic_message_bubble.h"

#include <QtCore/QUrl>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include "pet/chat_windows/bubble_texts.h"
#include "pet/chat_windows/chat_tool_button.h"
#include "pet/chat_windows/markdown_to_html.h"
#include "pet/menu/external_opener.h"

namespace pet::chat_windows::classic {

namespace {

constexpr int BODY_POINT_SIZE = 10;

bool is_user(const QString& role) {
    return role == QLatin1String("user");
}

}  // namespace

MessageBubble::MessageBubble(const QString& role, const QString& content,
                             const QString& character_id, QWidget* parent)
    : QFrame(parent), role_(role) {
    setObjectName(QStringLiteral("message-bubble"));
    setProperty("role", role_);
    setProperty("state", state_);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (is_user(role_))
        row->setDirection(QBoxLayout::RightToLeft);

    avatar_ = new QLabel(
        is_user(role_) ? QStringLiteral("你") : modern::avatar_initial(character_id), this);
    avatar_->setObjectName(QStringLiteral("bubble-avatar"));
    avatar_->setProperty("role", role_);
    avatar_->setFixedSize(BUBBLE_AVATAR_SIZE, BUBBLE_AVATAR_SIZE);
    avatar_->setAlignment(Qt::AlignCenter);
    row->addWidget(avatar_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(5);
    meta_ = new QLabel(is_user(role_) ? QStringLiteral("你") : QStringLiteral("桌宠"), this);
    meta_->setObjectName(QStringLiteral("bubble-meta"));
    column->addWidget(meta_);

    body_ = new QLabel(this);
    body_->setObjectName(QStringLiteral("bubble-body"));
    body_->setWordWrap(true);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                   Qt::LinksAccessibleByMouse);
    body_->setFocusPolicy(Qt::ClickFocus);
    body_->setOpenExternalLinks(false);
    body_->setContextMenuPolicy(Qt::NoContextMenu);
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPointSize(BODY_POINT_SIZE);
    body_->setFont(font);
    connect(body_, &QLabel::linkActivated, this, &MessageBubble::open_link);
    column->addWidget(body_);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("bubble-status"));
    status_->hide();
    column->addWidget(status_);
    retry_ = new QPushButton(QStringLiteral("重试"), this);
    retry_->setObjectName(QStringLiteral("retry-button"));
    retry_->hide();
    connect(retry_, &QPushButton::clicked, this, &MessageBubble::retry_requested);
    column->addWidget(retry_, 0, Qt::AlignLeft);
    row->addLayout(column, 1);

    set_content(content);
}

void MessageBubble::set_content(const QString& text, bool markdown) {
    raw_text_ = text;
    if (markdown && !is_user(role_) && !text.isEmpty()) {
        body_->setTextFormat(Qt::RichText);
        body_->setText(markdown_to_html(text));
    } else {
        body_->setTextFormat(Qt::PlainText);
        body_->setText(text);
    }
}

void MessageBubble::set_state(const QString& state) {
    state_ = state;
    QString status;
    if (state == QLatin1String("streaming"))
        status = QStringLiteral("正在生成…");
    else if (state == QLatin1String("error"))
        status = QStringLiteral("本次回复未保存");
    else if (state == QLatin1String("stopped"))
        status = QStringLiteral("已停止生成");
    status_->setText(status);
    status_->setVisible(!status.isEmpty());
    retry_->setVisible(state == QLatin1String("error"));
    setProperty("state", state_);
    modern::repolish_chat_widget(this);
}

QMenu* MessageBubble::make_context_menu() {
    if (raw_text_.trimmed().isEmpty())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("钉为记忆"), this, &MessageBubble::pin_requested);
    return menu;
}

void MessageBubble::contextMenuEvent(QContextMenuEvent* event) {
    if (QMenu* menu = make_context_menu())
        menu->popup(event->globalPos());
    event->accept();
}

void MessageBubble::open_link(const QString& target) const {
    if (modern::link_opens(target))
        menu::external_opener().open_url(QUrl(target.trimmed()));
}

}  // namespace pet::chat_windows::classic
