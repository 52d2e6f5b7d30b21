// Every modal message box and every file, folder or colour chooser of the
// program goes through a DialogPresenter. The program's presenter runs Qt's
// own (non-native) dialogs; tests install a presenter that answers at once,
// so no test ever spins a real modal loop.
#pragma once

#include <optional>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

class QDialog;
class QWidget;

namespace pet::dialogs {

enum class BoxIcon { none, information, question, warning, critical };

// What a button does to the box; the program's presenter maps these onto
// QMessageBox roles.
enum class ButtonRole { accept, reject, destructive, action };

struct BoxButton {
    QString label;
    ButtonRole role = ButtonRole::action;
};

struct MessageBoxRequest {
    QPointer<QWidget> parent;
    BoxIcon icon = BoxIcon::none;
    QString title;
    QString text;
    // Shown under the text when not empty.
    QString informative;
    std::vector<BoxButton> buttons;
    // Indexes into buttons; -1 leaves the choice to the toolkit. A box that
    // offers a destructive choice makes the safe button both of them.
    int default_button = -1;
    int escape_button = -1;
};

struct FileRequest {
    QPointer<QWidget> parent;
    QString title;
    // Folder (or file) the chooser starts in; empty for the toolkit's choice.
    QString start_path;
    // Qt name filter, e.g. "图片 (*.png *.jpg)"; empty for every file.
    QString filter;
};

struct TextRequest {
    QPointer<QWidget> parent;
    QString title;
    QString label;
    // What the input holds when it opens.
    QString initial;
};

// One choice out of a fixed list; the user cannot type another.
struct ItemRequest {
    QPointer<QWidget> parent;
    QString title;
    QString label;
    QStringList items;
    // The index selected when it opens.
    int current = 0;
};

struct ColorRequest {
    QPointer<QWidget> parent;
    QString title;
    QColor initial;
    bool with_alpha = false;
};

class DialogPresenter {
  public:
    virtual ~DialogPresenter() = default;
    // The index of the button clicked, or the escape button's index when the
    // box was closed otherwise (-1 when it has none).
    virtual int ask(const MessageBoxRequest& request) = 0;
    // Empty when cancelled.
    virtual QString open_file(const FileRequest& request) = 0;
    // Any number of existing files; empty when cancelled.
    virtual QStringList open_files(const FileRequest& request) = 0;
    virtual QString save_file(const FileRequest& request) = 0;
    virtual QString choose_folder(const FileRequest& request) = 0;
    // Empty when cancelled; a returned colour is always valid.
    virtual std::optional<QColor> choose_color(const ColorRequest& request) = 0;
    // The line the user typed (possibly empty); nothing when cancelled.
    virtual std::optional<QString> ask_text(const TextRequest& request) = 0;
    // The text of the item chosen; nothing when cancelled.
    virtual std::optional<QString> pick_item(const ItemRequest& request) = 0;
    // Runs one of the program's own dialogs modally; its result
    // (QDialog::Accepted or QDialog::Rejected).
    virtual int run_dialog(QDialog& dialog) = 0;
};

// The presenter in force: the one a ScopedDialogPresenter installed, else
// the program's. GUI thread only.
DialogPresenter& dialog_presenter();

// A box that only tells: its text under `title` and one 确定, which is also
// what closing it otherwise means. Through the presenter in force.
void inform(QWidget* parent, BoxIcon icon, const QString& title, const QString& text);

// Installs a presenter for its lifetime (tests), restoring the previous one.
class ScopedDialogPresenter {
  public:
    explicit ScopedDialogPresenter(DialogPresenter& presenter);
    ~ScopedDialogPresenter();
    ScopedDialogPresenter(const ScopedDialogPresenter&) = delete;
    ScopedDialogPresenter& operator=(const ScopedDialogPresenter&) = delete;

  private:
    DialogPresenter* previous_;
};

}  // namespace pet::dialogs
