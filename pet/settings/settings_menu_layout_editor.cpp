#include "pet/settings/settings_menu_layout_editor.h"

#include <algorithm>

#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>

#include "pet/base/logging.h"
#include "pet/menu/menu_action_registry.h"
#include "pet/menu/menu_layout_editing.h"
#include "pet/menu/menu_layout_resolver.h"
#include "pet/settings/settings_menu_button.h"
#include "pet/settings/settings_menu_layout_items.h"

namespace pet::settings {

using pet::json::Json;
using namespace menu_layout;

namespace {

// A document without entries: what the editor shows when even the default
// layout cannot be read.
Json empty_user_layout() {
    return Json{{"schema_version", pet::menu::MENU_LAYOUT_SCHEMA_VERSION},
                {"layout_id", pet::menu::USER_LAYOUT_ID},
                {"nodes", Json::array()}};
}

Json default_layout() {
    try {
        return pet::menu::load_default_menu_layout();
    } catch (const std::exception& error) {
        pet::log::warning(std::string("默认菜单布局无法读取: ") + error.what());
        return empty_user_layout();
    }
}

QWidget* panel(const QString& heading, QLabel* hint, QWidget* body, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    auto* title = new QLabel(heading, widget);
    title->setObjectName(QStringLiteral("menuLayoutPanelTitle"));
    head->addWidget(title);
    head->addStretch(1);
    if (hint) {
        hint->setParent(widget);
        head->addWidget(hint);
    }
    layout->addLayout(head);
    body->setParent(widget);
    layout->addWidget(body, 1);
    return widget;
}

void fill_preview(QTreeWidget* preview, QTreeWidgetItem* parent, const Json& nodes,
                  const std::set<std::string>& enabled) {
    const auto& registry = pet::menu::menu_actions();
    for (const Json& node : nodes.is_array() ? nodes : Json::array()) {
        const std::string type = pet::menu::node_type(node);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(preview);
        if (type == "separator") {
            item->setText(0, QStringLiteral("────────"));
            item->setFlags(Qt::ItemIsEnabled);
            continue;
        }
        const std::string id = pet::menu::node_id(node);
        QString text = QString::fromStdString(pet::menu::node_text(node, "alias"));
        if (text.isEmpty()) {
            text = QString::fromStdString(pet::menu::node_text(node, "label"));
        }
        if (text.isEmpty()) {
            text = registry.label(id);
        }
        item->setText(0, text);
        const QIcon icon = registry.icon(preview, id, node.value("icon", Json()));
        if (!icon.isNull()) {
            item->setIcon(0, icon);
        }
        item->setFlags(Qt::ItemIsEnabled);
        if (type == "action" && enabled.count(id) == 0) {
            item->setDisabled(true);
            item->setToolTip(0, registry.disabled_reason(id));
        }
        if (type == "submenu") {
            fill_preview(preview, item, node.value("children", Json::array()), enabled);
        }
    }
}

}  // namespace

QString menu_editor_layout_mode(int width) {
    if (width >= MENU_EDITOR_WIDE_MIN) {
        return QStringLiteral("wide");
    }
    return width >= MENU_EDITOR_MEDIUM_MIN ? QStringLiteral("medium") : QStringLiteral("compact");
}

int menu_editor_minimum_height(const QString& mode, int window_height) {
    if (mode == QLatin1String("wide")) {
        return std::min(620, std::max(360, window_height - 360));
    }
    return std::min(760, std::max(540, window_height - 160));
}

MenuLayoutEditor::MenuLayoutEditor(const Json& layout, QWidget* parent,
                                   std::optional<ActionIds> available,
                                   std::optional<ActionIds> enabled)
    : QWidget(parent) {
    setObjectName(QStringLiteral("menuLayoutEditor"));
    available_ = available ? *available : pet::menu::menu_actions().ids();
    enabled_ = enabled ? *enabled : available_;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    toolbar_ = new QGridLayout();
    toolbar_->setContentsMargins(0, 0, 0, 0);
    toolbar_->setSpacing(8);
    outer->addLayout(toolbar_);
    build_toolbar();

    tree = new QTreeWidget();
    tree->setObjectName(QStringLiteral("menuLayoutTree"));
    tree->setColumnCount(3);
    tree->setHeaderLabels(
        {QStringLiteral("菜单项"), QStringLiteral("状态"), QStringLiteral("位置")});
    QHeaderView* header = tree->header();
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(72);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->resizeSection(NAME_COLUMN, 280);
    header->resizeSection(STATUS_COLUMN, 92);
    header->resizeSection(POSITION_COLUMN, 92);
    tree->setUniformRowHeights(true);
    tree->setIndentation(18);
    tree->setAccessibleName(QStringLiteral("右键菜单内容与布局"));
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setDragEnabled(true);
    tree->setAcceptDrops(true);
    tree->setDropIndicatorShown(true);
    tree->setDragDropMode(QAbstractItemView::InternalMove);
    tree->setDefaultDropAction(Qt::MoveAction);

    preview = new QTreeWidget();
    preview->setObjectName(QStringLiteral("menuLayoutPreview"));
    preview->setHeaderHidden(true);
    preview->setFocusPolicy(Qt::NoFocus);
    preview->setSelectionMode(QAbstractItemView::NoSelection);
    preview->setIndentation(18);
    preview->setAccessibleName(QStringLiteral("右键菜单实时预览"));

    column_hint = new QLabel(QStringLiteral("拖动表头分隔线调整列宽"));
    column_hint->setObjectName(QStringLiteral("settingHint"));
    tree_panel_ = panel(QStringLiteral("菜单结构"), column_hint, tree, this);
    preview_panel_ = panel(QStringLiteral("实时菜单预览"), nullptr, preview, this);
    body_ = new QBoxLayout(QBoxLayout::LeftToRight);
    body_->setSpacing(12);
    body_->addWidget(tree_panel_, 3);
    body_->addWidget(preview_panel_, 2);
    outer->addLayout(body_, 1);

    connect(tree, &QTreeWidget::currentItemChanged, this, [this] { update_commands(); });
    connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column != NAME_COLUMN) {
            return;
        }
        if (is_locked(item) && item->checkState(NAME_COLUMN) != Qt::Checked) {
            const QSignalBlocker blocker(tree);
            item->setCheckState(NAME_COLUMN, Qt::Checked);
        }
        refresh();
    });
    // A drag moves an item as a removal and an insertion; both land in one
    // refresh once the move is over.
    connect(tree->model(), &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex& parent, int, int) {
                if (editing_) {
                    return;
                }
                if (parent.isValid()) {
                    emptied_.emplace_back(parent);
                }
                schedule_refresh();
            });
    connect(tree->model(), &QAbstractItemModel::rowsInserted, this, [this] {
        if (!editing_) {
            schedule_refresh();
        }
    });

    set_layout(layout);
    apply_layout_mode();
}

Json MenuLayoutEditor::value() const {
    Json nodes = Json::array();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        nodes.push_back(node_of_item(tree->topLevelItem(i)));
    }
    return Json{{"schema_version", pet::menu::MENU_LAYOUT_SCHEMA_VERSION},
                {"layout_id", pet::menu::USER_LAYOUT_ID},
                {"nodes", std::move(nodes)}};
}

void MenuLayoutEditor::set_layout(const Json& layout) {
    Json source = layout;
    if (!source.is_object() || !source.contains("nodes") || !source.at("nodes").is_array()) {
        source = default_layout();
    }
    const Json merged =
        pet::menu::merge_default_menu_actions(source, pet::menu::menu_actions().ids()).first;
    const Json shown = pet::menu::materialize_implicit_separators(merged);
    editing_ = true;
    {
        const QSignalBlocker blocker(tree);
        tree->clear();
        for (const Json& node : shown.value("nodes", Json::array())) {
            if (QTreeWidgetItem* item = item_of_node(node, available_, enabled_)) {
                tree->addTopLevelItem(item);
            }
        }
        restyle_all();
        tree->expandAll();
    }
    editing_ = false;
    emptied_.clear();
    update_commands();
    refresh();
}

void MenuLayoutEditor::set_enabled_actions(const ActionIds& enabled) {
    enabled_ = enabled;
    {
        const QSignalBlocker blocker(tree);
        for (QTreeWidgetItem* item : all_items()) {
            if (is_action(item)) {
                item->setData(NAME_COLUMN, ENABLED_ROLE, enabled_.count(id_of(item)) > 0);
            }
        }
    }
    refresh();
}

void MenuLayoutEditor::reset_default() {
    set_layout(default_layout());
}

QTreeWidgetItem* MenuLayoutEditor::item_for_action(const std::string& action_id) const {
    for (QTreeWidgetItem* item : all_items()) {
        if (is_action(item) && id_of(item) == action_id) {
            return item;
        }
    }
    return nullptr;
}

std::vector<QTreeWidgetItem*> MenuLayoutEditor::all_items() const {
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        items.push_back(top);
        for (int j = 0; j < top->childCount(); ++j) {
            items.push_back(top->child(j));
        }
    }
    return items;
}

std::set<std::string> MenuLayoutEditor::used_ids() const {
    std::set<std::string> ids;
    for (QTreeWidgetItem* item : all_items()) {
        ids.insert(id_of(item));
    }
    return ids;
}

void MenuLayoutEditor::restyle_all() {
    const QSignalBlocker blocker(tree);
    for (QTreeWidgetItem* item : all_items()) {
        restyle(item, tree);
    }
}

void MenuLayoutEditor::refresh() {
    {
        const QSignalBlocker blocker(tree);
        preview->clear();
        for (QTreeWidgetItem* item : all_items()) {
            item->setText(STATUS_COLUMN, status_text(item));
            const QString position =
                item->parent() ? item->parent()->text(NAME_COLUMN) : QStringLiteral("根菜单");
            item->setText(POSITION_COLUMN, position);
            item->setToolTip(POSITION_COLUMN, position);
        }
    }
    const pet::menu::ResolvedMenuLayout resolved =
        pet::menu::resolve_menu_layout(value(), pet::menu::menu_actions().ids(), available_);
    fill_preview(preview, nullptr, resolved.nodes, enabled_);
    preview->expandAll();
    emit changed();
}

void MenuLayoutEditor::schedule_refresh() {
    if (refresh_pending_) {
        return;
    }
    refresh_pending_ = true;
    // The editor as context: a refresh still queued when it goes is dropped.
    QTimer::singleShot(0, this, &MenuLayoutEditor::flush_drop);
}

void MenuLayoutEditor::flush_drop() {
    refresh_pending_ = false;
    const std::vector<QPersistentModelIndex> emptied = std::move(emptied_);
    emptied_.clear();
    editing_ = true;
    for (const QPersistentModelIndex& index : emptied) {
        if (!index.isValid()) {
            continue;
        }
        QTreeWidgetItem* item = tree->itemFromIndex(index);
        if (item && !item->parent() && is_submenu(item) && item->childCount() == 0) {
            delete item;
        }
    }
    editing_ = false;
    restyle_all();
    update_commands();
    refresh();
}

void MenuLayoutEditor::edit(const std::function<void()>& change) {
    editing_ = true;
    {
        const QSignalBlocker blocker(tree);
        change();
    }
    editing_ = false;
    restyle_all();
    update_commands();
    refresh();
}

QString MenuLayoutEditor::layout_mode() const {
    return mode_;
}

void MenuLayoutEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    apply_layout_mode();
}

void MenuLayoutEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    apply_layout_mode();
}

void MenuLayoutEditor::apply_layout_mode() {
    const QString mode = menu_editor_layout_mode(width());
    setMinimumHeight(menu_editor_minimum_height(mode, window()->height()));
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    setProperty("layoutMode", mode);
    style()->unpolish(this);
    style()->polish(this);

    const bool wide = mode == QLatin1String("wide");
    const int columns = wide ? 5 : (mode == QLatin1String("medium") ? 3 : 2);
    const std::vector<SettingsMenuButton*> buttons = {sort_button, move_button, insert_button,
                                                      custom_button, more_button};
    for (SettingsMenuButton* button : buttons) {
        toolbar_->removeWidget(button);
    }
    for (int column = 0; column < 6; ++column) {
        toolbar_->setColumnStretch(column, 0);
    }
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        SettingsMenuButton* button = buttons[i];
        const int index = static_cast<int>(i);
        toolbar_->addWidget(button, index / columns, index % columns);
        if (wide) {
            button->setMinimumWidth(104);
            button->setMaximumWidth(132);
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        } else {
            button->setMinimumWidth(0);
            button->setMaximumWidth(QWIDGETSIZE_MAX);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
    }
    if (wide) {
        toolbar_->setColumnStretch(columns, 1);
    } else {
        for (int column = 0; column < columns; ++column) {
            toolbar_->setColumnStretch(column, 1);
        }
    }
    body_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    const bool compact = mode == QLatin1String("compact");
    tree->setColumnHidden(POSITION_COLUMN, compact);
    column_hint->setVisible(!compact);
}

}  // namespace pet::settings
