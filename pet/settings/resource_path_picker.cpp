#include "pet/settings/resource_path_picker.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "pet/base/path_checks.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/menu/vector_icons.h"
#include "pet/settings/image_preview_drawer.h"

namespace pet::settings {

const QString IMAGE_NAME_FILTER =
    QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.tif *.tiff)");
const QString AUDIO_NAME_FILTER = QStringLiteral("音频文件 (*.wav *.mp3 *.ogg *.flac *.m4a)");

QString resolved_chosen_path(const QString& chosen) {
    const QString expanded =
        QString::fromStdString(pet::expand_home(chosen.toStdString()).string());
    const QFileInfo info(expanded);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

ResourcePathPicker::ResourcePathPicker(const QString& value, bool is_directory,
                                       const QString& filter, bool image_preview,
                                       const QString& title, QWidget* parent)
    : QWidget(parent), directory(is_directory), name_filter(filter), dialog_title(title) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    edit = new QLineEdit(value, this);
    edit->setMinimumWidth(250);
    row->addWidget(edit, 1);
    if (directory && image_preview) {
        preview_button = new QPushButton(QStringLiteral("预览"), this);
        preview_button->setIcon(
            pet::menu::vector_widget_icon(preview_button, QStringLiteral("screen"), 14));
        connect(preview_button, &QPushButton::clicked, this, &ResourcePathPicker::preview);
        row->addWidget(preview_button);
    }
    button = new QPushButton(QStringLiteral("选择…"), this);
    button->setFixedWidth(66);
    connect(button, &QPushButton::clicked, this, &ResourcePathPicker::choose);
    row->addWidget(button);
    outer->addLayout(row);
}

QString ResourcePathPicker::text() const {
    return edit->text().trimmed();
}

void ResourcePathPicker::setText(const QString& value) {
    edit->setText(value);
}

void ResourcePathPicker::choose() {
    pet::dialogs::FileRequest request;
    request.parent = this;
    request.start_path = text().isEmpty() ? QDir::homePath() : text();
    auto& presenter = pet::dialogs::dialog_presenter();
    QString chosen;
    if (directory) {
        request.title = dialog_title.isEmpty() ? QStringLiteral("选择图片目录") : dialog_title;
        chosen = presenter.choose_folder(request);
    } else {
        request.title = dialog_title.isEmpty() ? QStringLiteral("选择图片") : dialog_title;
        request.filter = name_filter;
        chosen = presenter.open_file(request);
    }
    if (!chosen.isEmpty()) {
        edit->setText(resolved_chosen_path(chosen));
    }
}

void ResourcePathPicker::preview() {
    QWidget* host = window();
    auto* drawer = host->findChild<ImagePreviewDrawer*>(QStringLiteral("imagePreviewDrawer"),
                                                        Qt::FindDirectChildrenOnly);
    if (!drawer) {
        drawer = new ImagePreviewDrawer(host);
    }
    drawer->open_directory(text());
}

}  // namespace pet::settings
