// The composer's input: pasting or dropping files or an image attaches
// them instead of inserting text (an image in memory is saved to the
// clipboard cache first); a paste whose image comes with real text pastes
// the text.
#pragma once

#include <QtCore/QStringList>
#include <QtWidgets/QPlainTextEdit>

class QMimeData;

namespace pet::chat_windows::modern {

// The local files a drag or paste carries, in order; web addresses left out.
QStringList local_files(const QMimeData* data);

class AttachmentTextEdit : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit AttachmentTextEdit(QWidget* parent = nullptr);

    // Public so a test can paste without the system clipboard.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

  signals:
    void files_dropped(const QStringList& paths);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace pet::chat_windows::modern
