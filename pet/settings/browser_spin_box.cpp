#include "pet/settings/browser_spin_box.h"

#include <QtGui/QPainter>

#include "pet/settings/browser_control_style.h"

namespace pet::settings {
namespace {

constexpr int SPIN_BOX_WIDTH = 92;

void paint_step_chevrons(QWidget* box) {
    QPainter painter(box);
    draw_chevron(painter, box, box->height() * 0.29, false);
    draw_chevron(painter, box, box->height() * 0.71, true);
}

}  // namespace

BrowserSpinBox::BrowserSpinBox(QWidget* parent) : QSpinBox(parent) {
    setFixedWidth(SPIN_BOX_WIDTH);
}

void BrowserSpinBox::paintEvent(QPaintEvent* event) {
    QSpinBox::paintEvent(event);
    paint_step_chevrons(this);
}

BrowserDoubleSpinBox::BrowserDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    setFixedWidth(SPIN_BOX_WIDTH);
}

void BrowserDoubleSpinBox::paintEvent(QPaintEvent* event) {
    QDoubleSpinBox::paintEvent(event);
    paint_step_chevrons(this);
}

}  // namespace pet::settings
