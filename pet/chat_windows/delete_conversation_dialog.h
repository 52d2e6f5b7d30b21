// The small confirmation card before conversations are deleted or a
// conversation is emptied. It is run through the dialog presenter.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

namespace pet::chat_windows::modern {

struct ConfirmationCardText {
    QString window_title;
    QString title;
    QString confirm;
    bool operator==(const ConfirmationCardText&) const = default;
};

// "删除后，该对话将不可恢复" for one, "删除后，选中的 N 个对话将不可恢复"
// for several, with the confirm button naming the same count.
ConfirmationCardText delete_card_text(int count);
// Emptying a conversation loses its messages just as deleting does.
ConfirmationCardText clear_card_text();

class DeleteConversationDialog : public QDialog {
    Q_OBJECT

  public:
    DeleteConversationDialog(int count, QWidget* parent = nullptr);
    DeleteConversationDialog(const ConfirmationCardText& text, QWidget* parent = nullptr);

    QLabel* title_label() const { return title_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* confirm_button() const { return confirm_; }

  private:
    QLabel* title_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

}  // namespace pet::chat_windows::modern
