#include "pet/settings/crop_dialog.h"

#include <algorithm>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "pet/settings/crop_canvas.h"

namespace pet::settings {

CropBox initial_crop_box(const std::optional<CropBox>& given, double art_ratio,
                         double view_aspect) {
    if (!(view_aspect > 0.0)) {
        view_aspect = VIEW_ASPECT;
    }
    if (given) {
        // The stored height may belong to another style's aspect.
        return clamp_box(given->x, given->y, given->w, art_ratio, view_aspect);
    }
    const CropBox sized =
        clamp_box(0.0, 0.0, std::min(0.9, view_aspect / art_ratio), art_ratio, view_aspect);
    return {(1.0 - sized.w) / 2.0, (1.0 - sized.h) / 2.0, sized.w, sized.h};
}

CropDialog::CropDialog(const QPixmap& pixmap, const std::optional<CropBox>& initial_box,
                       QWidget* parent, const QString& style_name, double view_aspect)
    : QDialog(parent) {
    setWindowTitle(style_name.isEmpty() ? QStringLiteral("裁切聊天背景")
                                        : QStringLiteral("裁切聊天背景（%1）").arg(style_name));
    const std::optional<double> art_ratio = art_ratio_of(pixmap);
    const CropBox box = art_ratio ? initial_crop_box(initial_box, *art_ratio, view_aspect)
                                  : initial_box.value_or(CropBox{});
    auto* layout = new QVBoxLayout(this);
    canvas_ = new CropCanvas(pixmap, box, this, view_aspect > 0.0 ? view_aspect : VIEW_ASPECT);
    layout->addWidget(canvas_, 1);

    auto* hint =
        new QLabel(QStringLiteral("拖拽移动选区，滚轮缩放；保存后重新打开聊天窗生效"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #8a8175; font-size: 11px;"));
    layout->addWidget(hint);

    auto* buttons = new QHBoxLayout();
    reset_button_ = new QPushButton(QStringLiteral("重置为主题默认"), this);
    reset_button_->setAutoDefault(false);
    cancel_button_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_button_->setAutoDefault(false);
    save_button_ = new QPushButton(QStringLiteral("保存选区"), this);
    save_button_->setDefault(true);
    save_button_->setEnabled(art_ratio.has_value());
    buttons->addWidget(reset_button_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_button_);
    buttons->addWidget(save_button_);
    layout->addLayout(buttons);

    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_button_, &QPushButton::clicked, this, &QDialog::accept);
    connect(reset_button_, &QPushButton::clicked, this, [this] {
        reset_requested_ = true;
        accept();
    });
}

std::pair<bool, CropBox> CropDialog::result_box() const {
    return {reset_requested_, canvas_->box()};
}

}  // namespace pet::settings
