#include "pet/chat_windows/attachment_chip.h"

#include <limits>

#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include "pet/base/file_bytes.h"
#include "pet/chat_windows/attachment_rules.h"
#include "pet/chat_windows/chat_tool_button.h"
#include "pet/menu/vector_icons.h"

namespace pet::chat_windows::modern {

namespace {

constexpr int PREVIEW_SIZE = 34;

QPixmap preview_of(const QString& path, QWidget* widget) {
    // A decoder opening a FIFO would wait for a writer for good.
    const FileBytes check = check_regular_file(std::filesystem::path(path.toStdString()),
                                               std::numeric_limits<std::size_t>::max());
    if (check.ok()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull()) {
            return QPixmap::fromImage(image.scaled(PREVIEW_SIZE, PREVIEW_SIZE, Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation));
        }
    }
    return menu::vector_widget_icon(widget, QStringLiteral("attach"), 18).pixmap(22, 22);
}

QString meta_of(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    const QString kind = suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper();
    return QStringLiteral("%1 · %2 B").arg(kind).arg(attachment_bytes(path));
}

}  // namespace

AttachmentChip::AttachmentChip(const QString& path, QWidget* parent) : QFrame(parent), path_(path) {
    setObjectName(QStringLiteral("attachment-chip"));
    setToolTip(path_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 5, 4);
    layout->setSpacing(6);

    auto* preview = new QLabel(this);
    preview->setObjectName(QStringLiteral("attachment-preview"));
    preview->setFixedSize(PREVIEW_SIZE, PREVIEW_SIZE);
    preview->setAlignment(Qt::AlignCenter);
    preview->setPixmap(preview_of(path_, this));

    auto* name = new QLabel(QFileInfo(path_).fileName(), this);
    name->setObjectName(QStringLiteral("attachment-name"));
    name->setMaximumWidth(150);

    auto* meta = new QLabel(meta_of(path_), this);
    meta->setObjectName(QStringLiteral("attachment-meta"));

    remove_ = make_chat_tool_button(this, QStringLiteral("attachment-remove-button"),
                                    QStringLiteral("exit"), QStringLiteral("移除附件"), true);
    remove_->setFixedSize(20, 20);
    remove_->hide();
    connect(remove_, &QToolButton::clicked, this, [this] { emit remove_requested(path_); });

    layout->addWidget(preview);
    layout->addWidget(name);
    layout->addWidget(meta);
    layout->addWidget(remove_, 0, Qt::AlignTop);
}

void AttachmentChip::enterEvent(QEnterEvent* event) {
    remove_->show();
    QFrame::enterEvent(event);
}

void AttachmentChip::leaveEvent(QEvent* event) {
    remove_->hide();
    QFrame::leaveEvent(event);
}

}  // namespace pet::chat_windows::modern
