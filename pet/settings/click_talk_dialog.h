// The lines a pet says when a click plays one particular animation: one
// list per click animation of the current character, edited one line per
// phrase and written at once when the user saves.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

#include <filesystem>
#include <memory>
#include <string>

#include "pet/base/json_dialect.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace pet {
class ConfigView;
}

namespace pet::settings {

// The most lines one animation keeps.
inline constexpr int CLICK_TALK_MAX_LINES = 50;

// The sorted stems of the .webm and .gif files of a character's `click`
// folder; the built-in click names when it is missing or holds none.
QStringList click_names_in(const std::filesystem::path& click_folder);
QStringList discover_click_names(const std::string& character_id);

class ClickTalkBindingsDialog : public QDialog {
    Q_OBJECT
  public:
    // Without names, the character's own click animations are listed.
    ClickTalkBindingsDialog(std::shared_ptr<pet::ConfigView> config, QStringList click_names = {},
                            QWidget* parent = nullptr);

    // Stores the editor into the working copy, writes the whole copy (which
    // saves at once) and closes as accepted.
    void save();

    std::string character;
    QListWidget* names = nullptr;
    QPlainTextEdit* editor = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* cancel_button = nullptr;

  private:
    void show_animation(const QString& name);
    void store_editor();

    std::shared_ptr<pet::ConfigView> config_;
    pet::json::Json bindings_;
    QString shown_;
};

}  // namespace pet::settings
