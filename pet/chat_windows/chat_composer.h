// The modern chat window's input area: the attachment strip, the input and
// a toolbar with the attach button, a hint line that also flashes notices,
// and the send button that turns into a stop button while a reply runs.
#pragma once

#include "pet/chat_windows/enter_to_send.h"

#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QFrame>

#include "pet/base/json_dialect.h"

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace pet::chat_windows::modern {

class AttachmentTextEdit;

inline constexpr char COMPOSER_DEFAULT_HINT[] = "内容会保存到当前角色的本地会话";
inline constexpr int COMPOSER_NOTICE_MS = 5000;

class ChatComposer : public QFrame {
    Q_OBJECT

  public:
    explicit ChatComposer(QWidget* parent = nullptr);

    AttachmentTextEdit* input() const { return input_; }
    QToolButton* send() const { return send_; }
    QLabel* hint() const { return hint_; }

    const QStringList& attachment_paths() const { return attachment_paths_; }
    // The attachments' file names, in order.
    QStringList attachment_names() const;

    // The file chooser, through the dialog presenter.
    void choose_attachments();
    void add_attachments(const QStringList& paths);
    void remove_attachment(const QString& path);
    // Also deletes the pasted images' cache files.
    void clear_attachments();

    // The text block describing the attachments for the request; a text
    // file that cannot be read is flashed.
    QString attachment_prompt();
    // The images as request content parts; each one left out is flashed.
    std::vector<json::Json> image_payloads();

    void set_busy(bool busy);
    bool busy() const { return busy_; }
    // An input method is composing: Enter belongs to it.
    bool composing() const { return enter_.composing(); }

    void _flash_notice(const QString& text);

  signals:
    void send_requested();
    void notice(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void rebuild_chips();
    void update_send_button();

    AttachmentTextEdit* input_ = nullptr;
    QToolButton* send_ = nullptr;
    QToolButton* attach_ = nullptr;
    QLabel* hint_ = nullptr;
    QFrame* strip_ = nullptr;
    QHBoxLayout* strip_layout_ = nullptr;
    QStringList attachment_paths_;
    bool busy_ = false;
    EnterToSend enter_;
};

}  // namespace pet::chat_windows::modern
