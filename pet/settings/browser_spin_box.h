// Integer and decimal spin boxes in the settings field style, with the
// step chevrons painted over the style sheet's 18 px step buttons.
#pragma once

#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QSpinBox>

namespace pet::settings {

class BrowserSpinBox : public QSpinBox {
    Q_OBJECT
  public:
    explicit BrowserSpinBox(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class BrowserDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT
  public:
    explicit BrowserDoubleSpinBox(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pet::settings
