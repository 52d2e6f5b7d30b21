#include "pet/chat_windows/classic_chat_composer.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSizeGrip>

#include "pet/chat_windows/chat_composer.h"
#include "pet/chat_windows/chat_tool_button.h"

namespace pet::chat_windows::classic {

namespace {

constexpr int INPUT_MIN_HEIGHT = 82;
constexpr int INPUT_MAX_HEIGHT = 150;
constexpr int SEND_MIN_WIDTH = 92;

}  // namespace

ChatComposer::ChatComposer(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("chat-composer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(7);

    input_ = new QPlainTextEdit(this);
    input_->setObjectName(QStringLiteral("chat-input"));
    input_->setMinimumHeight(INPUT_MIN_HEIGHT);
    input_->setMaximumHeight(INPUT_MAX_HEIGHT);
    input_->setPlaceholderText(QStringLiteral("和桌宠说点什么…  Enter 发送，Shift+Enter 换行"));
    input_->installEventFilter(this);
    connect(input_, &QPlainTextEdit::textChanged, this, &ChatComposer::update_send_button);
    column->addWidget(input_);

    auto* row = new QHBoxLayout();
    hint_ = new QLabel(QString::fromUtf8(modern::COMPOSER_DEFAULT_HINT), this);
    hint_->setObjectName(QStringLiteral("composer-hint"));
    row->addWidget(hint_);
    row->addStretch(1);
    send_ = new QPushButton(QStringLiteral("发送"), this);
    send_->setObjectName(QStringLiteral("send-button"));
    send_->setMinimumWidth(SEND_MIN_WIDTH);
    send_->setProperty("busy", false);
    connect(send_, &QPushButton::clicked, this, &ChatComposer::send_requested);
    row->addWidget(send_);
    grip_ = new QSizeGrip(this);
    grip_->setObjectName(QStringLiteral("composer-size-grip"));
    row->addWidget(grip_, 0, Qt::AlignBottom);
    column->addLayout(row);
    update_send_button();
}

void ChatComposer::set_busy(bool busy) {
    busy_ = busy;
    send_->setText(busy_ ? QStringLiteral("停止") : QStringLiteral("发送"));
    send_->setProperty("busy", busy_);
    update_send_button();
    modern::repolish_chat_widget(send_);
}

void ChatComposer::update_send_button() {
    send_->setEnabled(busy_ || !input_->toPlainText().trimmed().isEmpty());
}

void ChatComposer::flash_notice(const QString& text) {
    hint_->setText(text);
    QPointer<QLabel> hint = hint_;
    QTimer::singleShot(modern::COMPOSER_NOTICE_MS, hint_, [hint] {
        if (hint)
            hint->setText(QString::fromUtf8(modern::COMPOSER_DEFAULT_HINT));
    });
}

bool ChatComposer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && enter_.sends(event)) {
        emit send_requested();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace pet::chat_windows::classic
