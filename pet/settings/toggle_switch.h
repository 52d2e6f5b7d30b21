// The settings window's on/off switch: a checkable button painted as a
// track and a knob, the same on every platform and in both themes.
#pragma once

#include <QtWidgets/QAbstractButton>

namespace pet::settings {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

    // Where the knob sits: x 19 when on, 2 when off.
    static QRectF knob_rect(bool checked);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pet::settings
