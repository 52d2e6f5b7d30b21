// The program's presenter: Qt's widget dialogs, never the platform's native
// ones (those bypass the application's style and cannot be themed).
#pragma once

#include "pet/dialogs/dialog_presenter.h"

namespace pet::dialogs {

class QtDialogPresenter final : public DialogPresenter {
  public:
    int ask(const MessageBoxRequest& request) override;
    QString open_file(const FileRequest& request) override;
    QStringList open_files(const FileRequest& request) override;
    QString save_file(const FileRequest& request) override;
    QString choose_folder(const FileRequest& request) override;
    std::optional<QColor> choose_color(const ColorRequest& request) override;
    std::optional<QString> ask_text(const TextRequest& request) override;
    std::optional<QString> pick_item(const ItemRequest& request) override;
    int run_dialog(QDialog& dialog) override;
};

}  // namespace pet::dialogs
