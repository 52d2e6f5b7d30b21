// One conversation in the chat window's column: its select button (only in
// multi-select mode), its title and a "more" button that shows on hover and
// opens the row's menu.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QFrame>

class QLabel;
class QToolButton;

namespace pet::chat_windows::modern {

enum class SessionRowAction { Rename, Pin, Delete };

class SessionListRow : public QFrame {
    Q_OBJECT

  public:
    SessionListRow(const QString& session_id, const QString& title, QWidget* parent = nullptr);

    const QString& session_id() const { return session_id_; }
    // The whole title, however much of it the row shows.
    const QString& title() const { return title_; }
    // Shows the select button exactly in the mode, checked as `selected`
    // without announcing it, and hides the more button.
    void set_selection_mode(bool enabled, bool selected);

    QToolButton* select_button() const { return select_button_; }
    QToolButton* more_button() const { return more_button_; }
    // Opens the row's menu under the more button; the menu deletes itself
    // when closed.
    void open_menu();

  signals:
    void action_requested(const QString& session_id,
                          pet::chat_windows::modern::SessionRowAction action);
    void selection_requested(const QString& session_id, bool selected);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void fit_title();

    QString session_id_;
    QString title_;
    QToolButton* select_button_ = nullptr;
    QLabel* title_label_ = nullptr;
    QToolButton* more_button_ = nullptr;
};

}  // namespace pet::chat_windows::modern
