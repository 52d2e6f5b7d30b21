// The menu layout editor's commands: the five toolbar popovers and what
// their entries do to the current item, with the programmatic forms.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QTreeWidget>

#include "pet/dialogs/dialog_presenter.h"
#include "pet/menu/custom_file_icon.h"
#include "pet/menu/menu_action_registry.h"
#include "pet/menu/vector_icons.h"
#include "pet/settings/resource_path_picker.h"
#include "pet/settings/settings_menu_button.h"
#include "pet/settings/settings_menu_layout_editor.h"
#include "pet/settings/settings_menu_layout_items.h"
#include "pet/settings/settings_popup_menu.h"

namespace pet::settings {

using pet::json::Json;
using namespace menu_layout;

namespace {

bool nameable(const QTreeWidgetItem* item) {
    return is_action(item) || is_submenu(item);
}

int index_in_parent(QTreeWidget* tree, QTreeWidgetItem* item) {
    QTreeWidgetItem* parent = item->parent();
    return parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
}

int sibling_count(QTreeWidget* tree, QTreeWidgetItem* item) {
    QTreeWidgetItem* parent = item->parent();
    return parent ? parent->childCount() : tree->topLevelItemCount();
}

QTreeWidgetItem* take(QTreeWidget* tree, QTreeWidgetItem* item) {
    QTreeWidgetItem* parent = item->parent();
    const int index = index_in_parent(tree, item);
    return parent ? parent->takeChild(index) : tree->takeTopLevelItem(index);
}

void insert_at(QTreeWidget* tree, QTreeWidgetItem* parent, int index, QTreeWidgetItem* item) {
    if (parent) {
        parent->insertChild(index, item);
    } else {
        tree->insertTopLevelItem(index, item);
    }
}

QString expand_home(const QString& path) {
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

}  // namespace

void MenuLayoutEditor::build_toolbar() {
    const auto make = [this](const QString& text, const char* icon) {
        auto* button = new SettingsMenuButton(text, this);
        button->setIcon(pet::menu::vector_widget_icon(button, QString::fromLatin1(icon), 15));
        return button;
    };
    sort_button = make(QStringLiteral("排序"), "edit");
    move_button = make(QStringLiteral("移动到"), "multi_select");
    insert_button = make(QStringLiteral("插入"), "add");
    custom_button = make(QStringLiteral("自定义"), "edit");
    more_button = make(QStringLiteral("更多"), "more");
    build_popups();
}

void MenuLayoutEditor::build_popups() {
    auto* sort = new SettingsPopupMenu(sort_button);
    up_action = sort->addAction(QStringLiteral("上移"));
    connect(up_action, &QAction::triggered, this, [this] { move_current(-1); });
    down_action = sort->addAction(QStringLiteral("下移"));
    connect(down_action, &QAction::triggered, this, [this] { move_current(1); });
    sort_button->setPopupMenu(sort);

    move_menu = new SettingsPopupMenu(move_button);
    connect(move_menu, &QMenu::aboutToShow, this, &MenuLayoutEditor::rebuild_move_menu);
    move_button->setPopupMenu(move_menu);

    auto* insert = new SettingsPopupMenu(insert_button);
    new_submenu_action = insert->addAction(QStringLiteral("新建子菜单…"));
    connect(new_submenu_action, &QAction::triggered, this, &MenuLayoutEditor::create_submenu);
    separator_action = insert->addAction(QStringLiteral("插入分割线"));
    connect(separator_action, &QAction::triggered, this, [this] { insert_separator(); });
    insert_button->setPopupMenu(insert);

    auto* custom = new SettingsPopupMenu(custom_button);
    custom->setToolTipsVisible(true);
    alias_action = custom->addAction(QStringLiteral("更换别名…"));
    connect(alias_action, &QAction::triggered, this, &MenuLayoutEditor::rename_current);
    builtin_icon_action = custom->addAction(QStringLiteral("选择内置图标…"));
    connect(builtin_icon_action, &QAction::triggered, this, &MenuLayoutEditor::choose_builtin_icon);
    file_icon_action = custom->addAction(QStringLiteral("选择图片文件…（最大 5 MB）"));
    file_icon_action->setToolTip(
        QStringLiteral("支持 PNG、JPG、WebP、BMP、GIF、TIFF；作为静态方形菜单图标显示"));
    connect(file_icon_action, &QAction::triggered, this, &MenuLayoutEditor::choose_image_icon);
    display_menu = new SettingsPopupMenu(custom);
    display_menu->setTitle(QStringLiteral("图片显示方式"));
    contain_action = display_menu->addAction(QStringLiteral("完整显示"));
    contain_action->setCheckable(true);
    connect(contain_action, &QAction::triggered, this,
            [this] { set_current_display(QStringLiteral("contain")); });
    cover_action = display_menu->addAction(QStringLiteral("裁切填满"));
    cover_action->setCheckable(true);
    connect(cover_action, &QAction::triggered, this,
            [this] { set_current_display(QStringLiteral("cover")); });
    custom->addMenu(display_menu);
    restore_item_action = custom->addAction(QStringLiteral("恢复默认名称与图标"));
    connect(restore_item_action, &QAction::triggered, this,
            &MenuLayoutEditor::restore_current_defaults);
    custom_button->setPopupMenu(custom);

    auto* more = new SettingsPopupMenu(more_button);
    delete_submenu_action = more->addAction(QStringLiteral("删除所选子菜单…"));
    connect(delete_submenu_action, &QAction::triggered, this,
            &MenuLayoutEditor::delete_current_submenu);
    delete_separator_action = more->addAction(QStringLiteral("删除所选分割线"));
    connect(delete_separator_action, &QAction::triggered, this,
            &MenuLayoutEditor::delete_current_separator);
    reset_layout_action = more->addAction(QStringLiteral("恢复默认布局"));
    connect(reset_layout_action, &QAction::triggered, this, &MenuLayoutEditor::reset_default);
    more_button->setPopupMenu(more);
}

void MenuLayoutEditor::rebuild_move_menu() {
    move_menu->clear();
    const bool movable = is_action(tree->currentItem());
    QAction* root = move_menu->addAction(QStringLiteral("根菜单"));
    root->setEnabled(movable);
    connect(root, &QAction::triggered, this, [this] { move_current_to(nullptr); });
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (!is_submenu(item)) {
            continue;
        }
        QAction* entry = move_menu->addAction(item->text(NAME_COLUMN));
        entry->setEnabled(movable);
        connect(entry, &QAction::triggered, this, [this, id = id_of(item)] {
            for (int j = 0; j < tree->topLevelItemCount(); ++j) {
                QTreeWidgetItem* target = tree->topLevelItem(j);
                if (is_submenu(target) && id_of(target) == id) {
                    move_current_to(target);
                    return;
                }
            }
        });
    }
}

void MenuLayoutEditor::update_commands() {
    QTreeWidgetItem* item = tree->currentItem();
    const int index = item ? index_in_parent(tree, item) : -1;
    up_action->setEnabled(item && index > 0);
    down_action->setEnabled(item && index + 1 < sibling_count(tree, item));
    for (QAction* entry : move_menu->actions()) {
        entry->setEnabled(is_action(item));
    }
    const bool named = nameable(item);
    alias_action->setEnabled(named);
    builtin_icon_action->setEnabled(named);
    file_icon_action->setEnabled(named);
    restore_item_action->setEnabled(named);
    const bool file_icon = item && has_file_icon(item);
    display_menu->menuAction()->setEnabled(file_icon);
    const bool cover = file_icon && icon_of(item).value("display", "") == "cover";
    contain_action->setChecked(file_icon && !cover);
    cover_action->setChecked(cover);
    delete_submenu_action->setEnabled(is_submenu(item));
    delete_separator_action->setEnabled(is_separator(item));
}

void MenuLayoutEditor::move_current(int step) {
    QTreeWidgetItem* item = tree->currentItem();
    if (!item) {
        return;
    }
    const int target = index_in_parent(tree, item) + step;
    if (target < 0 || target >= sibling_count(tree, item)) {
        return;
    }
    edit([&] {
        QTreeWidgetItem* parent = item->parent();
        insert_at(tree, parent, target, take(tree, item));
        item->setExpanded(true);
        tree->setCurrentItem(item);
    });
}

void MenuLayoutEditor::move_current_to(QTreeWidgetItem* submenu) {
    QTreeWidgetItem* item = tree->currentItem();
    if (!is_action(item)) {
        return;
    }
    edit([&] {
        QTreeWidgetItem* old_parent = item->parent();
        take(tree, item);
        if (submenu) {
            submenu->addChild(item);
            submenu->setExpanded(true);
        } else {
            tree->addTopLevelItem(item);
        }
        if (old_parent && old_parent != submenu && old_parent->childCount() == 0) {
            delete old_parent;
        }
        tree->setCurrentItem(item);
    });
}

void MenuLayoutEditor::create_submenu() {
    const std::optional<QString> answer = pet::dialogs::dialog_presenter().ask_text(
        {this, QStringLiteral("新建子菜单"), QStringLiteral("子菜单名称"), QString()});
    if (!answer) {
        return;
    }
    const QString name = clean_name(*answer);
    if (name.isEmpty()) {
        return;
    }
    std::set<std::string> top_ids;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        top_ids.insert(id_of(tree->topLevelItem(i)));
    }
    const std::string id = first_free_id(SUBMENU_ID_PREFIX, top_ids);
    edit([&] { tree->addTopLevelItem(new_submenu_item(id, name)); });
}

void MenuLayoutEditor::insert_separator(const std::string& after_action_id) {
    QTreeWidgetItem* anchor = tree->currentItem();
    if (!after_action_id.empty()) {
        anchor = item_for_action(after_action_id);
        if (!anchor) {
            return;
        }
    }
    place_separator_after(anchor);
}

void MenuLayoutEditor::place_separator_after(QTreeWidgetItem* anchor) {
    const std::string id = first_free_id(SEPARATOR_ID_PREFIX, used_ids());
    edit([&] {
        QTreeWidgetItem* separator = new_separator_item(id);
        if (anchor) {
            insert_at(tree, anchor->parent(), index_in_parent(tree, anchor) + 1, separator);
        } else {
            tree->addTopLevelItem(separator);
        }
        tree->setCurrentItem(separator);
    });
}

void MenuLayoutEditor::rename_current() {
    QTreeWidgetItem* item = tree->currentItem();
    if (!nameable(item)) {
        return;
    }
    const std::optional<QString> answer = pet::dialogs::dialog_presenter().ask_text(
        {this, QStringLiteral("更换菜单别名"), QStringLiteral("显示名称"),
         item->data(NAME_COLUMN, ALIAS_ROLE).toString()});
    if (answer) {
        edit([&] { item->setData(NAME_COLUMN, ALIAS_ROLE, clean_name(*answer)); });
    }
}

void MenuLayoutEditor::set_item_alias(const std::string& action_id, const QString& alias) {
    if (QTreeWidgetItem* item = item_for_action(action_id)) {
        edit([&] { item->setData(NAME_COLUMN, ALIAS_ROLE, clean_name(alias)); });
    }
}

void MenuLayoutEditor::choose_builtin_icon() {
    QTreeWidgetItem* item = tree->currentItem();
    if (!nameable(item)) {
        return;
    }
    const Json icon = icon_of(item);
    QStringList labels;
    int current = 0;
    for (const pet::menu::IconChoice& choice : pet::menu::CUSTOM_ICON_CHOICES) {
        if (icon.is_string() && icon.get<std::string>() == choice.value) {
            current = static_cast<int>(labels.size());
        }
        labels.push_back(QString::fromUtf8(choice.label));
    }
    const std::optional<QString> answer = pet::dialogs::dialog_presenter().pick_item(
        {this, QStringLiteral("更换菜单图标"), QStringLiteral("图标"), labels, current});
    if (!answer) {
        return;
    }
    for (const pet::menu::IconChoice& choice : pet::menu::CUSTOM_ICON_CHOICES) {
        if (*answer == QString::fromUtf8(choice.label)) {
            apply_icon_name(item, QString::fromUtf8(choice.value));
            return;
        }
    }
}

void MenuLayoutEditor::set_item_icon(const std::string& action_id, const QString& icon_name) {
    if (QTreeWidgetItem* item = item_for_action(action_id)) {
        apply_icon_name(item, icon_name);
    }
}

void MenuLayoutEditor::apply_icon_name(QTreeWidgetItem* item, const QString& name) {
    edit([&] {
        if (name == QLatin1String("default")) {
            set_icon_override(item, nullptr);
            return;
        }
        const QString cleaned = clean_name(name);
        set_icon_override(item, cleaned.isEmpty() ? std::string("none") : cleaned.toStdString());
    });
}

void MenuLayoutEditor::choose_image_icon() {
    QTreeWidgetItem* item = tree->currentItem();
    if (!nameable(item)) {
        return;
    }
    const QString path = pet::dialogs::dialog_presenter().open_file(
        {this, QStringLiteral("选择菜单图标"), QDir::homePath(), IMAGE_NAME_FILTER});
    if (path.isEmpty()) {
        return;
    }
    const QString error = apply_file_icon(item, path, QStringLiteral("contain"));
    if (!error.isEmpty()) {
        pet::dialogs::inform(this, pet::dialogs::BoxIcon::warning, QStringLiteral("无法使用此图标"),
                             error);
    }
}

bool MenuLayoutEditor::set_item_file_icon(const std::string& action_id, const QString& path,
                                          const QString& display) {
    QTreeWidgetItem* item = item_for_action(action_id);
    return item && apply_file_icon(item, path, display).isEmpty();
}

QString MenuLayoutEditor::apply_file_icon(QTreeWidgetItem* item, const QString& path,
                                          const QString& display) {
    const QString error = pet::menu::custom_icon_file_error(path);
    if (!error.isEmpty()) {
        return error;
    }
    const QFileInfo info(expand_home(path));
    QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty()) {
        resolved = info.absoluteFilePath();
    }
    const std::string fit = display == QLatin1String("cover") ? "cover" : "contain";
    edit([&] {
        set_icon_override(
            item, Json{{"kind", "file"}, {"path", resolved.toStdString()}, {"display", fit}});
    });
    return {};
}

void MenuLayoutEditor::set_current_display(const QString& display) {
    QTreeWidgetItem* item = tree->currentItem();
    if (!item || !has_file_icon(item)) {
        return;
    }
    Json icon = icon_of(item);
    // A file that no longer passes the check keeps its icon as it is.
    if (!pet::menu::custom_icon_file_error(QString::fromStdString(icon.value("path", "")))
             .isEmpty()) {
        return;
    }
    icon["display"] = display == QLatin1String("cover") ? "cover" : "contain";
    edit([&] { set_icon_override(item, icon); });
}

void MenuLayoutEditor::restore_current_defaults() {
    QTreeWidgetItem* item = tree->currentItem();
    if (!nameable(item)) {
        return;
    }
    edit([&] {
        item->setData(NAME_COLUMN, ALIAS_ROLE, QString());
        set_icon_override(item, nullptr);
    });
}

void MenuLayoutEditor::delete_current_submenu() {
    QTreeWidgetItem* item = tree->currentItem();
    if (!is_submenu(item)) {
        return;
    }
    pet::dialogs::MessageBoxRequest request;
    request.parent = this;
    request.icon = pet::dialogs::BoxIcon::question;
    request.title = QStringLiteral("删除子菜单");
    request.text = QStringLiteral("确定删除“") + item->text(NAME_COLUMN) +
                   QStringLiteral("”吗？\n其中的菜单项会保留并移到根菜单。");
    request.buttons = {{QStringLiteral("是"), pet::dialogs::ButtonRole::accept},
                       {QStringLiteral("取消"), pet::dialogs::ButtonRole::reject}};
    request.default_button = 1;
    request.escape_button = 1;
    if (pet::dialogs::dialog_presenter().ask(request) != 0) {
        return;
    }
    edit([&] {
        const int index = tree->indexOfTopLevelItem(item);
        const QList<QTreeWidgetItem*> children = item->takeChildren();
        delete tree->takeTopLevelItem(index);
        tree->insertTopLevelItems(index, children);
        QTreeWidgetItem* next = nullptr;
        if (!children.isEmpty()) {
            next = children.first();
        } else if (index < tree->topLevelItemCount()) {
            next = tree->topLevelItem(index);
        } else if (tree->topLevelItemCount() > 0) {
            next = tree->topLevelItem(tree->topLevelItemCount() - 1);
        }
        tree->setCurrentItem(next);
    });
}

void MenuLayoutEditor::delete_current_separator() {
    QTreeWidgetItem* item = tree->currentItem();
    if (!is_separator(item)) {
        return;
    }
    edit([&] { delete item; });
}

}  // namespace pet::settings
