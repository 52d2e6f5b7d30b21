#include "pet/chat_windows/attachment_text_edit.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include "pet/chat_windows/attachment_rules.h"
#include "pet/chat_windows/clipboard_image_cache.h"

namespace pet::chat_windows::modern {

QStringList local_files(const QMimeData* data) {
    QStringList paths;
    if (!data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

namespace {

// The clipboard hands an image over as a QImage or as a QPixmap.
QImage image_of(const QMimeData* data) {
    const QVariant value = data->imageData();
    if (value.canConvert<QImage>()) {
        QImage image = value.value<QImage>();
        if (!image.isNull())
            return image;
    }
    if (value.canConvert<QPixmap>())
        return value.value<QPixmap>().toImage();
    return {};
}

std::optional<QString> save_image_of(const QMimeData* data) {
    return save_clipboard_image(image_of(data));
}

}  // namespace

AttachmentTextEdit::AttachmentTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setAcceptDrops(true);
}

bool AttachmentTextEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasImage() || !local_files(source).isEmpty() ||
           QPlainTextEdit::canInsertFromMimeData(source);
}

void AttachmentTextEdit::insertFromMimeData(const QMimeData* source) {
    if (source->hasImage()) {
        const QString text = source->hasText() ? source->text().trimmed() : QString();
        if (!looks_like_real_text(text)) {
            if (const auto path = save_image_of(source)) {
                emit files_dropped({*path});
                return;
            }
        }
    }
    const QStringList files = local_files(source);
    if (!files.isEmpty()) {
        emit files_dropped(files);
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void AttachmentTextEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasImage() || !local_files(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void AttachmentTextEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasImage() || !local_files(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void AttachmentTextEdit::dropEvent(QDropEvent* event) {
    const QStringList files = local_files(event->mimeData());
    if (!files.isEmpty()) {
        emit files_dropped(files);
        event->acceptProposedAction();
        return;
    }
    if (event->mimeData()->hasImage()) {
        if (const auto path = save_image_of(event->mimeData())) {
            emit files_dropped({*path});
            event->acceptProposedAction();
            return;
        }
    }
    QPlainTextEdit::dropEvent(event);
}

}  // namespace pet::chat_windows::modern
