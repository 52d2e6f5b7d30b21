// The modern chat window's own title bar: a press on the bar (not on its
// buttons) drags the frameless window, a double click maximizes or
// restores it.
#pragma once

#include <optional>

#include <QtCore/QPoint>
#include <QtWidgets/QFrame>

namespace pet::chat_windows::modern {

class ChatTitleBar : public QFrame {
    Q_OBJECT

  public:
    explicit ChatTitleBar(QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    // From the window frame's top-left corner to the press point.
    std::optional<QPoint> drag_offset_;
};

}  // namespace pet::chat_windows::modern
