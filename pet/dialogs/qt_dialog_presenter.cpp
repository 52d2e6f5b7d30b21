#include "pet/dialogs/qt_dialog_presenter.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace pet::dialogs {
namespace {

QMessageBox::Icon box_icon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::information:
            return QMessageBox::Information;
        case BoxIcon::question:
            return QMessageBox::Question;
        case BoxIcon::warning:
            return QMessageBox::Warning;
        case BoxIcon::critical:
            return QMessageBox::Critical;
        case BoxIcon::none:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::ButtonRole box_role(ButtonRole role) {
    switch (role) {
        case ButtonRole::accept:
            return QMessageBox::AcceptRole;
        case ButtonRole::reject:
            return QMessageBox::RejectRole;
        case ButtonRole::destructive:
            return QMessageBox::DestructiveRole;
        case ButtonRole::action:
            break;
    }
    return QMessageBox::ActionRole;
}

bool valid_index(int index, std::size_t count) {
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

}  // namespace

int QtDialogPresenter::ask(const MessageBoxRequest& request) {
    QMessageBox box(request.parent.data());
    box.setIcon(box_icon(request.icon));
    box.setWindowTitle(request.title);
    // Texts come from the program and from users' files: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.text);
    if (!request.informative.isEmpty())
        box.setInformativeText(request.informative);
    std::vector<QAbstractButton*> buttons;
    for (const BoxButton& button : request.buttons)
        buttons.push_back(box.addButton(button.label, box_role(button.role)));
    if (valid_index(request.default_button, buttons.size()))
        box.setDefaultButton(static_cast<QPushButton*>(buttons[request.default_button]));
    if (valid_index(request.escape_button, buttons.size()))
        box.setEscapeButton(buttons[request.escape_button]);
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return static_cast<int>(i);
    return valid_index(request.escape_button, buttons.size()) ? request.escape_button : -1;
}

QString QtDialogPresenter::open_file(const FileRequest& request) {
    return QFileDialog::getOpenFileName(request.parent.data(), request.title, request.start_path,
                                        request.filter, nullptr, QFileDialog::DontUseNativeDialog);
}

QStringList QtDialogPresenter::open_files(const FileRequest& request) {
    return QFileDialog::getOpenFileNames(request.parent.data(), request.title, request.start_path,
                                         request.filter, nullptr, QFileDialog::DontUseNativeDialog);
}

QString QtDialogPresenter::save_file(const FileRequest& request) {
    return QFileDialog::getSaveFileName(request.parent.data(), request.title, request.start_path,
                                        request.filter, nullptr, QFileDialog::DontUseNativeDialog);
}

QString QtDialogPresenter::choose_folder(const FileRequest& request) {
    return QFileDialog::getExistingDirectory(
        request.parent.data(), request.title, request.start_path,
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

std::optional<QColor> QtDialogPresenter::choose_color(const ColorRequest& request) {
    QColorDialog::ColorDialogOptions options = QColorDialog::DontUseNativeDialog;
    if (request.with_alpha)
        options |= QColorDialog::ShowAlphaChannel;
    const QColor chosen =
        QColorDialog::getColor(request.initial, request.parent.data(), request.title, options);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

std::optional<QString> QtDialogPresenter::ask_text(const TextRequest& request) {
    bool ok = false;
    const QString text = QInputDialog::getText(request.parent.data(), request.title, request.label,
                                               QLineEdit::Normal, request.initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtDialogPresenter::pick_item(const ItemRequest& request) {
    bool ok = false;
    const QString item = QInputDialog::getItem(request.parent.data(), request.title, request.label,
                                               request.items, request.current, false, &ok);
    if (!ok)
        return std::nullopt;
    return item;
}

int QtDialogPresenter::run_dialog(QDialog& dialog) {
    return dialog.exec();
}

}  // namespace pet::dialogs
