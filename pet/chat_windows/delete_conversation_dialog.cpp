#include "pet/chat_windows/delete_conversation_dialog.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace pet::chat_windows::modern {

namespace {

// The card carries its own look: it is a window of its own, outside the
// chat window's style sheet.
const char* const CARD_STYLE =
    "QFrame#delete-dialog-card { background: #ffffff; border: 1px solid #e2e5ea; "
    "border-radius: 18px; }\n"
    "QLabel#delete-dialog-title { color: #1f2329; }\n"
    "QPushButton#cancel-delete-button, QPushButton#confirm-delete-button { min-width: 92px; "
    "min-height: 38px; border-radius: 19px; padding: 0 18px; }\n"
    "QPushButton#cancel-delete-button { background: #ffffff; border: 1px solid #dfe2e7; "
    "color: #252a32; }\n"
    "QPushButton#cancel-delete-button:hover { background: #f5f6f8; }\n"
    "QPushButton#confirm-delete-button { background: #ef2727; border: none; color: #ffffff; "
    "font-weight: 600; }\n"
    "QPushButton#confirm-delete-button:hover { background: #d91f1f; }\n";

}  // namespace

ConfirmationCardText delete_card_text(int count) {
    if (count == 1) {
        return {QStringLiteral("删除对话"), QStringLiteral("删除后，该对话将不可恢复"),
                QStringLiteral("删除该对话")};
    }
    return {QStringLiteral("删除对话"),
            QStringLiteral("删除后，选中的 %1 个对话将不可恢复").arg(count),
            QStringLiteral("删除 %1 个对话").arg(count)};
}

ConfirmationCardText clear_card_text() {
    return {QStringLiteral("清空对话"), QStringLiteral("清空后，该对话的消息将不可恢复"),
            QStringLiteral("清空该对话")};
}

DeleteConversationDialog::DeleteConversationDialog(int count, QWidget* parent)
    : DeleteConversationDialog(delete_card_text(count), parent) {}

DeleteConversationDialog::DeleteConversationDialog(const ConfirmationCardText& text,
                                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("delete-conversation-dialog"));
    setWindowTitle(text.window_title);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setFixedWidth(430);
    setStyleSheet(QString::fromLatin1(CARD_STYLE));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 20);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("delete-dialog-card"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 7);
    shadow->setColor(QColor(24, 29, 38, 65));
    card->setGraphicsEffect(shadow);
    outer->addWidget(card);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(26, 24, 26, 22);
    layout->setSpacing(12);

    title_ = new QLabel(text.title, card);
    title_->setObjectName(QStringLiteral("delete-dialog-title"));
    title_->setWordWrap(true);
    // Style sheets know only the hundreds of the weight scale.
    QFont title_font = title_->font();
    title_font.setPixelSize(16);
    title_font.setWeight(static_cast<QFont::Weight>(650));
    title_->setFont(title_font);
    layout->addWidget(title_);
    layout->addSpacing(10);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("取消"), card);
    cancel_->setObjectName(QStringLiteral("cancel-delete-button"));
    cancel_->setAutoDefault(false);
    confirm_ = new QPushButton(text.confirm, card);
    confirm_->setObjectName(QStringLiteral("confirm-delete-button"));
    confirm_->setDefault(true);
    for (QPushButton* button : {cancel_, confirm_}) {
        button->setMinimumSize(92, 38);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace pet::chat_windows::modern
