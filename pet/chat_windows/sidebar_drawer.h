// The conversation column's two presences: docked as the first item of the
// inner panel's row in a wide window, a drawer over the conversation with a
// scrim beside it below 880 px.
#pragma once

#include <QtCore/QObject>

class QBoxLayout;
class QWidget;

namespace pet::chat_windows::modern {

class SidebarScrim;

class SidebarDrawer : public QObject {
    Q_OBJECT

  public:
    // `column` starts docked in `row`, the inner panel's layout; `scrim` is
    // a child of `panel`. The scrim's click closes the drawer.
    SidebarDrawer(QWidget* window, QWidget* panel, QBoxLayout* row, QWidget* column,
                  SidebarScrim* scrim);

    bool compact() const { return compact_; }
    bool sidebar_open() const { return sidebar_open_; }

    // On every window resize: switches between docked and drawer at the
    // 880 px rule and keeps a shown drawer in place.
    void update_responsive_layout();
    void toggle_sidebar();
    void close_sidebar();

  private:
    void place_drawer();
    void repolish_column();

    QWidget* window_;
    QWidget* panel_;
    QBoxLayout* row_;
    QWidget* column_;
    SidebarScrim* scrim_;
    bool compact_ = false;
    bool sidebar_open_ = true;
};

}  // namespace pet::chat_windows::modern
