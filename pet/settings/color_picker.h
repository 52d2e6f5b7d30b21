// A colour as a hexadecimal field beside a painted colour well. The well
// shows the last valid colour typed or chosen; the field is never
// corrected, and only valid colours ever reach the well.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

class QLineEdit;

namespace pet::settings {

class ColorSwatchButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ColorSwatchButton(const QColor& value = {}, QWidget* parent = nullptr);
    QColor color() const { return color_; }
    // An invalid colour is stored as #ffffff.
    void setColor(const QColor& value);
    QSize sizeHint() const override { return {36, 32}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_;
};

// A colour parsed from typed text (hexadecimal forms and the toolkit's
// colour names); invalid when it is none.
QColor parse_typed_color(const QString& text);

class ColorPicker : public QWidget {
    Q_OBJECT
  public:
    explicit ColorPicker(const QString& value = {}, QWidget* parent = nullptr);
    QString text() const;
    void choose();

    QLineEdit* edit;
    ColorSwatchButton* button;
};

}  // namespace pet::settings
