// The memory manager: the long-term chat memory of one character, grouped
// by layer, where the user moves entries between layers, brings back an
// archived topic, deletes an entry or clears everything. It keeps no copy
// of the entries: every change goes to the memory file at once and the
// list is read again, so changes the chat windows made meanwhile show too.
#pragma once

#include <memory>
#include <string>

#include <QtWidgets/QDialog>

#include "pet/base/json_dialect.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pet::chat {
class ChatMemory;
}

namespace pet::settings {

// What a change shows when the memory file is held by another process.
inline constexpr char MEMORY_BUSY_TEXT[] = "记忆文件正被占用，请稍后再试。";

class ChatMemoryDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ChatMemoryDialog(std::shared_ptr<pet::chat::ChatMemory> memory,
                              QWidget* parent = nullptr);

    void reload();
    void change_layer(const std::string& id, const std::string& layer);
    void restore(const std::string& id);
    void remove(const std::string& id);
    void clear_all();

    QLabel* count_label() const { return count_label_; }
    QPushButton* clear_button() const { return clear_button_; }
    QWidget* list() const { return list_; }

  private:
    // Warns with `title` when the store could not do it; reloads always.
    void finish(bool done, const QString& title);
    QWidget* entry_row(const pet::json::Json& entry, bool archived);

    std::shared_ptr<pet::chat::ChatMemory> memory_;
    QWidget* list_ = nullptr;
    QVBoxLayout* list_layout_ = nullptr;
    QLabel* count_label_ = nullptr;
    QPushButton* clear_button_ = nullptr;
};

}  // namespace pet::settings
