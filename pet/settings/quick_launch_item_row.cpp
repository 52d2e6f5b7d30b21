#include "pet/settings/quick_launch_item_row.h"

#include <QtCore/QFileInfo>
#include <QtCore/QVariantList>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidgetItem>
#include <QtWidgets/QVBoxLayout>

#include "pet/menu/vector_icons.h"
#include "pet/settings/settings_sidebar.h"

namespace pet::settings {
namespace {

QLabel* narrow_label(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Neither line may widen the row.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(0);
    return label;
}

}  // namespace

QuickLaunchItemRow::QuickLaunchItemRow(const QuickLaunchEntry& entry, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("quickLaunchItemRow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    // 62 px on the left stay free for the list's check box and icon.
    layout->setContentsMargins(62, 5, 10, 5);
    layout->setSpacing(1);
    name_label = narrow_label(entry.name, "quickLaunchName", this);
    const QString detail = entry.is_browser() ? QStringLiteral("系统默认浏览器") : entry.path;
    detail_label = narrow_label(detail, "quickLaunchDetail", this);
    detail_label->setToolTip(detail);
    layout->addWidget(name_label);
    layout->addWidget(detail_label);
}

void dress_quick_launch_item(QListWidgetItem* item, const QuickLaunchEntry& entry, QWidget* list) {
    item->setToolTip(entry.is_browser() ? QStringLiteral("使用系统默认浏览器") : entry.path);
    item->setSizeHint(QSize(0, 52));
    QIcon system_icon;
    if (!entry.is_browser()) {
        system_icon = QFileIconProvider().icon(QFileInfo(entry.path));
    }
    if (!system_icon.isNull()) {
        item->setIcon(system_icon);
        return;
    }
    const QString name = entry.is_browser() ? QStringLiteral("web") : QStringLiteral("application");
    const int size = entry.is_browser() ? QUICK_LAUNCH_ICON_SIZE : 17;
    item->setIcon(pet::menu::vector_widget_icon(list, name, size));
    item->setData(THEMED_ICON_ROLE, QVariantList{name, size});
}

}  // namespace pet::settings
