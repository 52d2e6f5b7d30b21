// The crop editor of a chat wallpaper: the canvas, a hint and the buttons.
// It only answers with a box (or a wish for the theme's own framing); the
// caller stores it, and the chat windows use it when they open next.
#pragma once

#include <optional>
#include <utility>

#include <QtGui/QPixmap>
#include <QtWidgets/QDialog>

#include "pet/settings/crop_box.h"

class QPushButton;

namespace pet::settings {

class CropCanvas;

// The box the editor opens with: the given one reshaped to the image and
// aspect, else centred over the full height, or 0.9 of the width when the
// image is too narrow for that.
CropBox initial_crop_box(const std::optional<CropBox>& given, double art_ratio,
                         double view_aspect = VIEW_ASPECT);

class CropDialog : public QDialog {
    Q_OBJECT
  public:
    // An image without width or height offers nothing to crop: it can only
    // be reset or cancelled.
    CropDialog(const QPixmap& pixmap, const std::optional<CropBox>& initial_box = std::nullopt,
               QWidget* parent = nullptr, const QString& style_name = {},
               double view_aspect = VIEW_ASPECT);

    // (reset requested, the canvas's box).
    std::pair<bool, CropBox> result_box() const;

    CropCanvas* canvas() const { return canvas_; }
    QPushButton* reset_button() const { return reset_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }
    QPushButton* save_button() const { return save_button_; }

  private:
    CropCanvas* canvas_ = nullptr;
    QPushButton* reset_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
    bool reset_requested_ = false;
};

}  // namespace pet::settings
