// The shade beside the narrow window's conversation drawer: any press on
// it closes the drawer and goes no further.
#pragma once

#include <QtWidgets/QFrame>

namespace pet::chat_windows::modern {

class SidebarScrim : public QFrame {
    Q_OBJECT

  public:
    explicit SidebarScrim(QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace pet::chat_windows::modern
