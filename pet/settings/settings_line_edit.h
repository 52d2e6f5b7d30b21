// The standard text field of settings rows.
#pragma once

#include <QtCore/QString>

class QLineEdit;

namespace pet::settings {

QLineEdit* line_edit(const QString& text = {}, bool password = false, int width = 240);

}  // namespace pet::settings
