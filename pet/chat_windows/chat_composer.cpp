#include "pet/chat_windows/chat_composer.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

#include "pet/chat_windows/attachment_chip.h"
#include "pet/chat_windows/attachment_rules.h"
#include "pet/chat_windows/attachment_text_edit.h"
#include "pet/chat_windows/chat_tool_button.h"
#include "pet/chat_windows/clipboard_image_cache.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/menu/vector_icons.h"

namespace pet::chat_windows::modern {

namespace {

constexpr int SEND_ICON_SIZE = 17;

const char PLACEHOLDER[] = "和桌宠说点什么…  Enter 发送，Shift+Enter 换行";
const char CHOOSER_FILTER[] =
    "支持的文件 (*.txt *.md *.json *.csv *.py *.log *.jpg *.jpeg *.png *.webp *.gif);;"
    "所有文件 (*)";

}  // namespace

ChatComposer::ChatComposer(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("chat-composer"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 7, 9, 7);
    layout->setSpacing(3);

    strip_ = new QFrame(this);
    strip_->setObjectName(QStringLiteral("attachment-strip"));
    strip_layout_ = new QHBoxLayout(strip_);
    strip_layout_->setContentsMargins(0, 0, 0, 2);
    strip_layout_->setSpacing(5);
    strip_->hide();

    input_ = new AttachmentTextEdit(this);
    input_->setObjectName(QStringLiteral("chat-input"));
    input_->setPlaceholderText(QString::fromUtf8(PLACEHOLDER));
    input_->setMinimumHeight(38);
    input_->setMaximumHeight(68);
    input_->installEventFilter(this);
    connect(input_, &AttachmentTextEdit::files_dropped, this, &ChatComposer::add_attachments);
    connect(input_, &QPlainTextEdit::textChanged, this, &ChatComposer::update_send_button);

    auto* toolbar = new QFrame(this);
    toolbar->setObjectName(QStringLiteral("composer-toolbar"));
    auto* toolbar_layout = new QHBoxLayout(toolbar);
    toolbar_layout->setContentsMargins(0, 0, 0, 0);
    toolbar_layout->setSpacing(5);
    attach_ = make_chat_tool_button(toolbar, QStringLiteral("composer-attach-button"),
                                    QStringLiteral("attach"), QStringLiteral("添加附件"));
    connect(attach_, &QToolButton::clicked, this, &ChatComposer::choose_attachments);
    hint_ = new QLabel(QString::fromUtf8(COMPOSER_DEFAULT_HINT), toolbar);
    hint_->setObjectName(QStringLiteral("composer-hint"));
    send_ = new QToolButton(toolbar);
    send_->setObjectName(QStringLiteral("send-button"));
    send_->setProperty("modernDark", true);
    send_->setFixedSize(34, 34);
    send_->setIconSize(QSize(SEND_ICON_SIZE, SEND_ICON_SIZE));
    send_->setCursor(Qt::PointingHandCursor);
    connect(send_, &QToolButton::clicked, this, &ChatComposer::send_requested);
    toolbar_layout->addWidget(attach_);
    toolbar_layout->addWidget(hint_);
    toolbar_layout->addStretch(1);
    toolbar_layout->addWidget(send_);

    layout->addWidget(strip_);
    layout->addWidget(input_);
    layout->addWidget(toolbar);

    busy_ = true;  // so that set_busy draws the idle button
    set_busy(false);
}

QStringList ChatComposer::attachment_names() const {
    QStringList names;
    for (const QString& path : attachment_paths_)
        names << QFileInfo(path).fileName();
    return names;
}

void ChatComposer::choose_attachments() {
    dialogs::FileRequest request;
    request.parent = this;
    request.title = QStringLiteral("选择附件");
    request.filter = QString::fromUtf8(CHOOSER_FILTER);
    const QStringList chosen = dialogs::dialog_presenter().open_files(request);
    if (!chosen.isEmpty())
        add_attachments(chosen);
}

void ChatComposer::add_attachments(const QStringList& paths) {
    const AttachmentAdditions additions = validate_attachment_additions(attachment_paths_, paths);
    if (!additions.accepted.isEmpty()) {
        attachment_paths_ << additions.accepted;
        rebuild_chips();
        update_send_button();
    }
    if (!additions.warnings.isEmpty())
        _flash_notice(additions.warnings.join(QStringLiteral("；")));
}

void ChatComposer::remove_attachment(const QString& path) {
    attachment_paths_.removeAll(path);
    remove_clipboard_cache_file(path);
    rebuild_chips();
    update_send_button();
}

void ChatComposer::clear_attachments() {
    for (const QString& path : attachment_paths_)
        remove_clipboard_cache_file(path);
    attachment_paths_.clear();
    rebuild_chips();
    update_send_button();
}

QString ChatComposer::attachment_prompt() {
    QStringList unreadable;
    QString prompt = attachment_prompt_text(attachment_paths_, &unreadable);
    if (!unreadable.isEmpty())
        _flash_notice(unreadable.join(QStringLiteral("；")));
    return prompt;
}

std::vector<json::Json> ChatComposer::image_payloads() {
    ImageParts images = image_parts_of(attachment_paths_);
    if (!images.skipped_notices.isEmpty())
        _flash_notice(images.skipped_notices.join(QStringLiteral("；")));
    return std::move(images.parts);
}

void ChatComposer::set_busy(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    send_->setIcon(menu::vector_widget_icon(
        send_, busy_ ? QStringLiteral("stop") : QStringLiteral("send"), SEND_ICON_SIZE));
    send_->setToolTip(busy_ ? QStringLiteral("停止") : QStringLiteral("发送"));
    send_->setProperty("busy", busy_);
    update_send_button();
    send_->style()->unpolish(send_);
    send_->style()->polish(send_);
    send_->update();
}

void ChatComposer::_flash_notice(const QString& text) {
    emit notice(text);
    hint_->setText(text);
    QPointer<QLabel> hint = hint_;
    QTimer::singleShot(COMPOSER_NOTICE_MS, hint_, [hint] {
        if (hint)
            hint->setText(QString::fromUtf8(COMPOSER_DEFAULT_HINT));
    });
}

bool ChatComposer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && enter_.sends(event)) {
        emit send_requested();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void ChatComposer::dragEnterEvent(QDragEnterEvent* event) {
    if (!local_files(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ChatComposer::dropEvent(QDropEvent* event) {
    const QStringList files = local_files(event->mimeData());
    if (files.isEmpty())
        return;
    add_attachments(files);
    event->acceptProposedAction();
}

void ChatComposer::rebuild_chips() {
    while (QLayoutItem* item = strip_layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const QString& path : attachment_paths_) {
        auto* chip = new AttachmentChip(path, strip_);
        connect(chip, &AttachmentChip::remove_requested, this, &ChatComposer::remove_attachment);
        strip_layout_->addWidget(chip);
    }
    strip_layout_->addStretch(1);
    strip_->setVisible(!attachment_paths_.isEmpty());
}

void ChatComposer::update_send_button() {
    send_->setEnabled(busy_ || !input_->toPlainText().trimmed().isEmpty() ||
                      !attachment_paths_.isEmpty());
}

}  // namespace pet::chat_windows::modern
