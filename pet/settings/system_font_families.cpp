#include "pet/settings/system_font_families.h"

#include <QtGui/QFontDatabase>

namespace pet::settings {

const QStringList& system_font_families() {
    static const QStringList families = QFontDatabase::families();
    return families;
}

}  // namespace pet::settings
