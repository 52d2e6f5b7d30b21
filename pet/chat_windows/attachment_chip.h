// One attachment in the composer's strip: a preview, the file name, its
// type and size, and a remove button that shows while the pointer is over
// the chip.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QFrame>

class QToolButton;

namespace pet::chat_windows::modern {

class AttachmentChip : public QFrame {
    Q_OBJECT

  public:
    explicit AttachmentChip(const QString& path, QWidget* parent = nullptr);

    QString path() const { return path_; }
    QToolButton* remove_button() const { return remove_; }

  signals:
    void remove_requested(const QString& path);

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QString path_;
    QToolButton* remove_ = nullptr;
};

}  // namespace pet::chat_windows::modern
