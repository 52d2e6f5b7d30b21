#include "pet/settings/quick_launch_editor.h"

#include <algorithm>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "pet/base/json_text.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/menu/vector_icons.h"
#include "pet/settings/quick_launch_item_row.h"
#include "pet/settings/settings_menu_button.h"
#include "pet/settings/settings_popup_menu.h"

namespace pet::settings {
namespace {

using pet::json::Json;

const QString BROWSER_KIND = QStringLiteral("default_browser");
const QString DEFAULT_BROWSER_NAME = QStringLiteral("默认浏览器");

QString member_text(const Json& record, const char* name) {
    if (!record.is_object() || !record.contains(name)) {
        return {};
    }
    return QString::fromStdString(pet::json_as_text(record.at(name)));
}

QuickLaunchEntry entry_of(const QListWidgetItem* item) {
    const QStringList fields = item->data(Qt::UserRole).toStringList();
    return {fields.value(0), fields.value(1), fields.value(2)};
}

}  // namespace

int quick_launch_list_height(int entries) {
    return std::min(226, entries * 56 + 10);
}

QuickLaunchEditor::QuickLaunchEditor(const Json& initial, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* toolbar = new QHBoxLayout();
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(7);
    count_label = new QLabel(QStringLiteral("0 个快捷项"), this);
    count_label->setObjectName(QStringLiteral("quickLaunchCount"));
    add_button = new SettingsMenuButton(QStringLiteral("添加"), this);
    add_button->setIcon(pet::menu::vector_widget_icon(add_button, QStringLiteral("add"), 15));
    auto* menu = new SettingsPopupMenu(add_button);
    connect(menu->addAction(QStringLiteral("选择应用…")), &QAction::triggered, this,
            &QuickLaunchEditor::choose_application);
    connect(menu->addAction(QStringLiteral("添加默认浏览器")), &QAction::triggered, this,
            &QuickLaunchEditor::add_default_browser);
    add_button->setPopupMenu(menu);
    remove_button = new QPushButton(QStringLiteral("移除所选"), this);
    remove_button->setIcon(
        pet::menu::vector_widget_icon(remove_button, QStringLiteral("remove"), 15));
    connect(remove_button, &QPushButton::clicked, this, &QuickLaunchEditor::remove_ticked);
    toolbar->addWidget(count_label);
    toolbar->addStretch();
    toolbar->addWidget(add_button);
    toolbar->addWidget(remove_button);

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("quickLaunchList"));
    list->setIconSize(QSize(QUICK_LAUNCH_ICON_SIZE, QUICK_LAUNCH_ICON_SIZE));
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    list->setDropIndicatorShown(true);
    list->setSpacing(2);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list->viewport()->installEventFilter(this);

    empty_label = new QLabel(QStringLiteral("还没有快捷启动项，可从“添加”开始。"), this);
    empty_label->setObjectName(QStringLiteral("quickLaunchEmpty"));
    empty_label->setAlignment(Qt::AlignCenter);
    empty_label->setFixedHeight(64);

    layout->addLayout(toolbar);
    layout->addWidget(list);
    layout->addWidget(empty_label);

    if (initial.is_array()) {
        for (const Json& record : initial) {
            add_app(record);
        }
    }
    update_counts();
}

void QuickLaunchEditor::add_app(const Json& record) {
    QuickLaunchEntry entry;
    if (member_text(record, "kind") == BROWSER_KIND) {
        entry.name = member_text(record, "name");
        if (entry.name.isEmpty()) {
            entry.name = DEFAULT_BROWSER_NAME;
        }
        entry.kind = BROWSER_KIND;
    } else {
        entry.path = member_text(record, "path");
        if (entry.path.isEmpty()) {
            return;
        }
        entry.name = member_text(record, "name");
        if (entry.name.isEmpty()) {
            entry.name = QFileInfo(entry.path).completeBaseName();
        }
        entry.kind = QStringLiteral("application");
    }
    auto* item = new QListWidgetItem();
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemIsDragEnabled);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::UserRole, QStringList{entry.name, entry.path, entry.kind});
    dress_quick_launch_item(item, entry, list);
    list->addItem(item);
    list->setItemWidget(item, new QuickLaunchItemRow(entry));
    update_counts();
}

Json QuickLaunchEditor::apps() const {
    Json records = Json::array();
    for (int i = 0; i < list->count(); ++i) {
        const QuickLaunchEntry entry = entry_of(list->item(i));
        records.push_back(Json{{"name", entry.name.toStdString()},
                               {"path", entry.path.toStdString()},
                               {"kind", entry.kind.toStdString()}});
    }
    return records;
}

void QuickLaunchEditor::choose_application() {
    pet::dialogs::FileRequest request;
    request.parent = this;
    request.title = QStringLiteral("选择需要快捷启动的应用");
    const QString applications = QStringLiteral("/Applications");
    if (QDir(applications).exists()) {
        request.start_path = applications;
    }
    request.filter = QStringLiteral("应用程序 (*.app);;所有文件 (*)");
    const QString chosen = pet::dialogs::dialog_presenter().open_file(request);
    if (chosen.isEmpty()) {
        return;
    }
    add_app(Json{{"name", QFileInfo(chosen).completeBaseName().toStdString()},
                 {"path", chosen.toStdString()},
                 {"kind", "application"}});
}

void QuickLaunchEditor::add_default_browser() {
    for (int i = 0; i < list->count(); ++i) {
        if (entry_of(list->item(i)).is_browser()) {
            return;
        }
    }
    add_app(Json{
        {"name", DEFAULT_BROWSER_NAME.toStdString()}, {"path", ""}, {"kind", "default_browser"}});
}

void QuickLaunchEditor::remove_ticked() {
    for (int i = list->count() - 1; i >= 0; --i) {
        if (list->item(i)->checkState() == Qt::Checked) {
            delete list->takeItem(i);
        }
    }
    update_counts();
}

bool QuickLaunchEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        QListWidgetItem* item = list->itemAt(at);
        if (mouse->button() == Qt::LeftButton && item &&
            at.x() - list->visualItemRect(item).left() <= QUICK_LAUNCH_TICK_ZONE) {
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuickLaunchEditor::update_counts() {
    const int entries = list->count();
    count_label->setText(QString::number(entries) + QStringLiteral(" 个快捷项"));
    list->setVisible(entries > 0);
    empty_label->setVisible(entries == 0);
    if (entries > 0) {
        list->setFixedHeight(quick_launch_list_height(entries));
    }
    emit changed();
}

}  // namespace pet::settings
