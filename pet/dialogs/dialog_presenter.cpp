#include "pet/dialogs/dialog_presenter.h"

#include <QtWidgets/QWidget>

#include "pet/dialogs/qt_dialog_presenter.h"

namespace pet::dialogs {
namespace {

DialogPresenter* installed = nullptr;

DialogPresenter& program_presenter() {
    static QtDialogPresenter presenter;
    return presenter;
}

}  // namespace

DialogPresenter& dialog_presenter() {
    return installed != nullptr ? *installed : program_presenter();
}

void inform(QWidget* parent, BoxIcon icon, const QString& title, const QString& text) {
    MessageBoxRequest request;
    request.parent = parent;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.buttons = {{QStringLiteral("确定"), ButtonRole::accept}};
    request.default_button = 0;
    request.escape_button = 0;
    dialog_presenter().ask(request);
}

ScopedDialogPresenter::ScopedDialogPresenter(DialogPresenter& presenter) : previous_(installed) {
    installed = &presenter;
}

ScopedDialogPresenter::~ScopedDialogPresenter() {
    installed = previous_;
}

}  // namespace pet::dialogs
