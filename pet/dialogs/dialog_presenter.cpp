#include "pet/dialogs/dialog_presenter.h"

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

ScopedDialogPresenter::ScopedDialogPresenter(DialogPresenter& presenter) : previous_(installed) {
    installed = &presenter;
}

ScopedDialogPresenter::~ScopedDialogPresenter() {
    installed = previous_;
}

}  // namespace pet::dialogs
