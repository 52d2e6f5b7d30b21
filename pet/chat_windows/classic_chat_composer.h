// The classic chat window's input area: a plain multi-line input where
// Enter sends and Shift+Enter breaks the line, a hint line that also
// flashes notices, the send button that stops a running reply, and the
// size grip that resizes the window.
#pragma once

#include "pet/chat_windows/enter_to_send.h"

#include <QtWidgets/QFrame>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSizeGrip;

namespace pet::chat_windows::classic {

class ChatComposer : public QFrame {
    Q_OBJECT

  public:
    explicit ChatComposer(QWidget* parent = nullptr);

    QPlainTextEdit* input() const { return input_; }
    QPushButton* send_button() const { return send_; }
    QLabel* hint() const { return hint_; }
    QSizeGrip* size_grip() const { return grip_; }

    // "停止" while busy, "发送" otherwise.
    void set_busy(bool busy);
    bool busy() const { return busy_; }
    // Shows `text` in the hint line; the default hint returns 5 s later.
    void flash_notice(const QString& text);

  signals:
    void send_requested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void update_send_button();

    QPlainTextEdit* input_ = nullptr;
    QPushButton* send_ = nullptr;
    QLabel* hint_ = nullptr;
    QSizeGrip* grip_ = nullptr;
    bool busy_ = false;
    EnterToSend enter_;
};

}  // namespace pet::chat_windows::classic
