#include "pet/settings/color_picker.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>

#include "pet/dialogs/dialog_presenter.h"

namespace pet::settings {

ColorSwatchButton::ColorSwatchButton(const QColor& value, QWidget* parent)
    : QAbstractButton(parent) {
    setFixedSize(36, 32);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("选择颜色"));
    setColor(value);
}

void ColorSwatchButton::setColor(const QColor& value) {
    color_ = value.isValid() ? value : QColor("#ffffff");
    update();
}

void ColorSwatchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor("#aeb3b8"), 1));
    painter.setBrush(color_);
    painter.drawRoundedRect(QRectF(3.5, 3.5, width() - 7, height() - 7), 6, 6);
}

QColor parse_typed_color(const QString& text) {
    const QString trimmed = text.trimmed();
    return QColor::isValidColorName(trimmed) ? QColor::fromString(trimmed) : QColor();
}

ColorPicker::ColorPicker(const QString& value, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    edit = new QLineEdit(value, this);
    edit->setFixedWidth(96);
    button = new ColorSwatchButton(parse_typed_color(value), this);
    row->addWidget(edit);
    row->addWidget(button);
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& typed) {
        const QColor colour = parse_typed_color(typed);
        if (colour.isValid()) {
            button->setColor(colour);
        }
    });
    connect(button, &QAbstractButton::clicked, this, &ColorPicker::choose);
}

QString ColorPicker::text() const {
    return edit->text().trimmed();
}

void ColorPicker::choose() {
    const QColor typed = parse_typed_color(text());
    pet::dialogs::ColorRequest request;
    request.parent = this;
    request.title = QStringLiteral("选择颜色");
    request.initial = typed.isValid() ? typed : QColor("#ffffff");
    const std::optional<QColor> chosen = pet::dialogs::dialog_presenter().choose_color(request);
    if (chosen && chosen->isValid()) {
        edit->setText(chosen->name(QColor::HexRgb).toLower());
    }
}

}  // namespace pet::settings
