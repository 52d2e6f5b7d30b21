#include "pet/app/pet_host.h"

#include <QTextDocumentFragment>

namespace pet::app {

QString bubble_subtitle_text(const std::string& subtitle, bool rich) {
    const QString text = QString::fromStdString(subtitle);
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

}  // namespace pet::app
