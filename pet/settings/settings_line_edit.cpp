#include "pet/settings/settings_line_edit.h"

#include <QtWidgets/QLineEdit>

namespace pet::settings {

QLineEdit* line_edit(const QString& text, bool password, int width) {
    auto* edit = new QLineEdit(text);
    edit->setMinimumWidth(width);
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
    }
    return edit;
}

}  // namespace pet::settings
