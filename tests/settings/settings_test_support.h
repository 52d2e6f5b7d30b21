// Small helpers of the settings kit's tests: waiting for queued work with
// a generous bound, rendering a widget, and a dark application palette.
#pragma once

#include <functional>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace pet::settings::test {

// Runs the event loop until `done` holds or `ms` pass; whether it held.
inline bool wait_for(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline QImage render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Swaps the application palette for one with a dark window colour.
class DarkSystemPalette {
  public:
    DarkSystemPalette() : saved_(QApplication::palette()) {
        QPalette dark = saved_;
        dark.setColor(QPalette::Window, QColor("#202024"));
        QApplication::setPalette(dark);
    }
    ~DarkSystemPalette() { QApplication::setPalette(saved_); }

  private:
    QPalette saved_;
};

}  // namespace pet::settings::test
