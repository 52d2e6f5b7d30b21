// The menu layout editor offscreen: what a loaded document turns into, the
// commands on the current item, drags coalesced into one refresh, the
// statuses and the preview, and its three widths (kept as images).
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeWidget>

#include <memory>

#include "pet/base/text_chars.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/menu/menu_action_registry.h"
#include "pet/menu/menu_layout_document.h"
#include "pet/settings/settings_form_writer.h"
#include "pet/settings/settings_menu_layout_editor.h"
#include "pet/settings/settings_menu_layout_items.h"
#include "pet/settings/settings_popup_menu.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/virtual_desktop.h"

namespace pet::settings {
namespace {

using pet::json::Json;
using namespace menu_layout;

// The default layout without its separators, as a user document.
Json without_separators(Json nodes) {
    Json kept = Json::array();
    for (Json& node : nodes) {
        if (node.value("type", "") == "separator") {
            continue;
        }
        if (node.contains("children")) {
            node["children"] = without_separators(node["children"]);
        }
        kept.push_back(node);
    }
    return kept;
}

std::vector<std::string> preview_texts(const QTreeWidget* preview) {
    std::vector<std::string> texts;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(preview)); *it; ++it) {
        texts.push_back((*it)->text(0).toStdString());
    }
    return texts;
}

bool previewed(const MenuLayoutEditor& editor, const QString& text) {
    const auto texts = preview_texts(editor.preview);
    return std::find(texts.begin(), texts.end(), text.toStdString()) != texts.end();
}

QTreeWidgetItem* top_item(const MenuLayoutEditor& editor, const std::string& id) {
    for (int i = 0; i < editor.tree->topLevelItemCount(); ++i) {
        if (id_of(editor.tree->topLevelItem(i)) == id) {
            return editor.tree->topLevelItem(i);
        }
    }
    return nullptr;
}

std::vector<std::string> separator_ids(const Json& nodes) {
    std::vector<std::string> ids;
    for (const Json& node : nodes) {
        if (node["type"] == "separator") {
            ids.push_back(node["id"]);
        }
        if (node.contains("children")) {
            for (const std::string& id : separator_ids(node["children"])) {
                ids.push_back(id);
            }
        }
    }
    return ids;
}

class MenuLayoutEditorTest : public ::testing::Test {
  protected:
    pet::test::ScriptedDialogs dialogs_;
    pet::dialogs::ScopedDialogPresenter presenter_{dialogs_};
};

TEST_F(MenuLayoutEditorTest, SectionChangesInADocumentWithoutSeparatorsBecomeOne) {
    Json nodes = without_separators(pet::menu::load_default_menu_layout()["nodes"]);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i]["section"] = i < 2 ? "A" : "B";
        if (nodes[i].contains("children")) {
            for (Json& child : nodes[i]["children"]) {
                child.erase("section");
            }
        }
    }
    MenuLayoutEditor editor(Json{{"schema_version", 1}, {"layout_id", "user"}, {"nodes", nodes}});
    const Json shown = editor.value()["nodes"];
    ASSERT_EQ(shown.size(), nodes.size() + 1);
    EXPECT_EQ(shown[2]["type"], "separator");
    EXPECT_EQ(shown[2]["id"], "user.separator-1");
    EXPECT_EQ(separator_ids(shown), std::vector<std::string>{"user.separator-1"});
    EXPECT_EQ(editor.tree->topLevelItem(2)->text(NAME_COLUMN), "— 分割线");
    EXPECT_EQ(editor.tree->topLevelItem(2)->text(STATUS_COLUMN), "布局");
}

TEST_F(MenuLayoutEditorTest, SeparatorsTakeTheSmallestFreeNumber) {
    MenuLayoutEditor editor(nullptr);
    editor.insert_separator("chat");
    editor.insert_separator("character");
    EXPECT_EQ(id_of(editor.tree->currentItem()), "user.separator-2");
    editor.insert_separator("size");
    EXPECT_EQ(id_of(editor.tree->currentItem()), "user.separator-3");
    // The first one sits right after "chat".
    QTreeWidgetItem* chat = editor.item_for_action("chat");
    QTreeWidgetItem* first = editor.tree->itemBelow(chat);
    ASSERT_EQ(id_of(first), "user.separator-1");
    editor.tree->setCurrentItem(first);
    EXPECT_TRUE(editor.delete_separator_action->isEnabled());
    EXPECT_FALSE(editor.delete_submenu_action->isEnabled());
    editor.delete_current_separator();
    editor.tree->setCurrentItem(editor.item_for_action("quit"));
    editor.insert_separator();
    EXPECT_EQ(id_of(editor.tree->currentItem()), "user.separator-1");
    // An action the tree lacks does nothing.
    const Json before = editor.value();
    editor.insert_separator("no_such_action");
    EXPECT_EQ(editor.value(), before);
}

TEST_F(MenuLayoutEditorTest, ADragThatEmptiesASubmenuRemovesItInOneRefresh) {
    auto editor = std::make_unique<MenuLayoutEditor>(nullptr);
    dialogs_.text_answers = {QStringLiteral("  收纳  "), QStringLiteral("空的"), QString()};
    editor->create_submenu();
    editor->create_submenu();
    editor->create_submenu();  // an empty name does nothing
    QTreeWidgetItem* holder = top_item(*editor, "user.submenu-1");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->text(NAME_COLUMN), "收纳");
    ASSERT_NE(top_item(*editor, "user.submenu-2"), nullptr);
    EXPECT_EQ(top_item(*editor, "user.submenu-3"), nullptr);
    // Empty submenus stay in the tree and are left out of the menu.
    EXPECT_FALSE(previewed(*editor, "收纳"));

    editor->tree->setCurrentItem(editor->item_for_action("character"));
    editor->move_current_to(holder);
    EXPECT_EQ(editor->item_for_action("character")->parent(), holder);
    EXPECT_EQ(editor->item_for_action("character")->text(POSITION_COLUMN), "收纳");
    EXPECT_TRUE(previewed(*editor, "收纳"));

    // What a drop does to the model: the item leaves the submenu, then
    // arrives at the root.
    QSignalSpy changed(editor.get(), &MenuLayoutEditor::changed);
    QTreeWidgetItem* dragged = holder->takeChild(0);
    editor->tree->insertTopLevelItem(0, dragged);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(test::wait_for([&] { return changed.count() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(top_item(*editor, "user.submenu-1"), nullptr);
    EXPECT_NE(top_item(*editor, "user.submenu-2"), nullptr);
    EXPECT_EQ(editor->tree->topLevelItem(0)->text(POSITION_COLUMN), "根菜单");

    // A refresh still queued when the editor goes is dropped.
    QTreeWidgetItem* again = editor->tree->takeTopLevelItem(0);
    editor->tree->addTopLevelItem(again);
    editor.reset();
    QCoreApplication::processEvents();
}

TEST_F(MenuLayoutEditorTest, HiddenActionsLeaveThePreviewAndQuitStaysShown) {
    MenuLayoutEditor editor(nullptr);
    for (const char* locked : {"quit", "modern_settings"}) {
        QTreeWidgetItem* item = editor.item_for_action(locked);
        ASSERT_NE(item, nullptr) << locked;
        EXPECT_FALSE(item->flags() & Qt::ItemIsUserCheckable) << locked;
        item->setCheckState(NAME_COLUMN, Qt::Unchecked);
        EXPECT_EQ(item->checkState(NAME_COLUMN), Qt::Checked) << locked;
    }
    const QString character = pet::menu::menu_actions().label("character");
    EXPECT_TRUE(previewed(editor, character));
    QTreeWidgetItem* item = editor.item_for_action("character");
    item->setCheckState(NAME_COLUMN, Qt::Unchecked);
    EXPECT_EQ(item->text(STATUS_COLUMN), "已隐藏");
    EXPECT_FALSE(previewed(editor, character));
    const Json value = editor.value();
    for (const Json& node : value["nodes"]) {
        if (node["id"] == "character") {
            EXPECT_EQ(node["visible"], false);
        }
        if (node["id"] == "quit") {
            EXPECT_EQ(node["visible"], true);
        }
    }
}

TEST_F(MenuLayoutEditorTest, AliasesAreCutAndIconChoicesStored) {
    MenuLayoutEditor editor(nullptr);
    QTreeWidgetItem* chat = editor.item_for_action("chat");
    editor.tree->setCurrentItem(chat);
    // Fifty characters outside the basic plane: forty are kept whole.
    QString long_alias;
    for (int i = 0; i < 50; ++i) {
        long_alias += QString::fromUcs4(U"😀", 1);
    }
    dialogs_.text_answers = {long_alias};
    editor.rename_current();
    ASSERT_EQ(dialogs_.text_requests.size(), 1u);
    EXPECT_EQ(dialogs_.text_requests[0].title, "更换菜单别名");
    const QString stored = chat->data(NAME_COLUMN, ALIAS_ROLE).toString();
    EXPECT_EQ(pet::text::char_count(stored), 40);
    EXPECT_EQ(stored, pet::text::left_chars(long_alias, 40));
    EXPECT_EQ(chat->text(NAME_COLUMN),
              stored + "（" + pet::menu::menu_actions().label("chat") + "）");
    EXPECT_TRUE(previewed(editor, stored));

    dialogs_.item_answers = {QStringLiteral("无图标"), std::nullopt, QStringLiteral("默认图标")};
    editor.choose_builtin_icon();
    ASSERT_EQ(dialogs_.item_requests.size(), 1u);
    EXPECT_EQ(dialogs_.item_requests[0].title, "更换菜单图标");
    EXPECT_EQ(dialogs_.item_requests[0].items.size(), 21);
    const auto node_of = [&](const std::string& id) {
        const Json value = editor.value();
        for (const Json& node : value["nodes"]) {
            if (node["id"] == id) {
                return node;
            }
        }
        return Json();
    };
    EXPECT_EQ(node_of("chat")["icon"], "none");
    editor.choose_builtin_icon();  // cancelled
    EXPECT_EQ(node_of("chat")["icon"], "none");
    EXPECT_EQ(dialogs_.item_requests[1].current, 1);
    editor.choose_builtin_icon();
    EXPECT_FALSE(node_of("chat").contains("icon"));

    editor.set_item_icon("chat", QStringLiteral("web"));
    EXPECT_EQ(node_of("chat")["icon"], "web");
    editor.restore_current_defaults();
    EXPECT_FALSE(node_of("chat").contains("icon"));
    EXPECT_FALSE(node_of("chat").contains("alias"));
}

TEST_F(MenuLayoutEditorTest, ImageFilesAreCheckedBeforeTheyBecomeIcons) {
    QTemporaryDir dir;
    const QString big = dir.filePath("big.png");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.resize(6 * 1024 * 1024);
    }
    const QString small = dir.filePath("small.png");
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(small));

    MenuLayoutEditor editor(nullptr);
    QTreeWidgetItem* chat = editor.item_for_action("chat");
    editor.tree->setCurrentItem(chat);
    EXPECT_FALSE(editor.display_menu->menuAction()->isEnabled());
    dialogs_.path_answers = {big};
    editor.choose_image_icon();
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].title, "无法使用此图标");
    EXPECT_EQ(dialogs_.boxes[0].text, "图片文件不能超过 5 MB");
    EXPECT_TRUE(icon_of(chat).is_null());
    EXPECT_FALSE(editor.set_item_file_icon("chat", big));
    EXPECT_FALSE(editor.set_item_file_icon("no_such_action", small));

    dialogs_.path_answers = {small};
    editor.choose_image_icon();
    EXPECT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(icon_of(chat), (Json{{"kind", "file"},
                                   {"path", QFileInfo(small).canonicalFilePath().toStdString()},
                                   {"display", "contain"}}));
    EXPECT_TRUE(editor.display_menu->menuAction()->isEnabled());
    EXPECT_TRUE(editor.contain_action->isChecked());
    editor.set_current_display(QStringLiteral("cover"));
    EXPECT_EQ(icon_of(chat)["display"], "cover");
    EXPECT_TRUE(editor.cover_action->isChecked());
    // A file that went away keeps its icon as it was, silently.
    ASSERT_TRUE(QFile::remove(small));
    editor.set_current_display(QStringLiteral("contain"));
    EXPECT_EQ(icon_of(chat)["display"], "cover");
    EXPECT_EQ(dialogs_.boxes.size(), 1u);
}

TEST_F(MenuLayoutEditorTest, SwitchedOffActionsReadStoppedAndGreyInThePreview) {
    const std::set<std::string>& all = pet::menu::menu_actions().ids();
    std::set<std::string> available = all;
    available.erase("balance");
    MenuLayoutEditor editor(nullptr, nullptr, available);
    QSignalSpy changed(&editor, &MenuLayoutEditor::changed);
    QTreeWidgetItem* egg = editor.item_for_action("dozedeviv");
    ASSERT_NE(egg, nullptr);
    EXPECT_EQ(egg->text(STATUS_COLUMN), "已启用");
    std::set<std::string> enabled = available;
    enabled.erase("dozedeviv");
    editor.set_enabled_actions(enabled);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(egg->text(STATUS_COLUMN), "已停用");
    EXPECT_EQ(editor.item_for_action("balance")->text(STATUS_COLUMN), "此平台不可用");
    EXPECT_FALSE(editor.item_for_action("balance")->flags() & Qt::ItemIsEnabled);
    bool greyed = false;
    for (QTreeWidgetItemIterator it(editor.preview); *it; ++it) {
        if ((*it)->text(0) == pet::menu::menu_actions().label("dozedeviv")) {
            greyed = (*it)->isDisabled() &&
                     (*it)->toolTip(0) == pet::menu::menu_actions().disabled_reason("dozedeviv");
        }
        EXPECT_NE((*it)->text(0), pet::menu::menu_actions().label("balance"));
    }
    EXPECT_TRUE(greyed);
}

TEST_F(MenuLayoutEditorTest, DeletingASubmenuKeepsItsEntriesAtItsPlace) {
    MenuLayoutEditor editor(nullptr);
    QTreeWidgetItem* music = top_item(editor, "music");
    ASSERT_NE(music, nullptr);
    const int place = editor.tree->indexOfTopLevelItem(music);
    const int children = music->childCount();
    const std::string first = id_of(music->child(0));
    editor.tree->setCurrentItem(music);
    editor.delete_current_submenu();  // answered with Cancel
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].title, "删除子菜单");
    EXPECT_EQ(dialogs_.boxes[0].text,
              "确定删除“" + music->text(NAME_COLUMN) + "”吗？\n其中的菜单项会保留并移到根菜单。");
    EXPECT_EQ(dialogs_.boxes[0].default_button, 1);
    EXPECT_EQ(top_item(editor, "music"), music);

    dialogs_.box_answers = {0};
    editor.delete_current_submenu();
    EXPECT_EQ(top_item(editor, "music"), nullptr);
    EXPECT_EQ(id_of(editor.tree->topLevelItem(place)), first);
    EXPECT_EQ(id_of(editor.tree->currentItem()), first);
    EXPECT_EQ(editor.tree->topLevelItem(place + children - 1)->parent(), nullptr);

    // Up and down swap with a sibling; the ends cannot go further.
    editor.tree->setCurrentItem(editor.tree->topLevelItem(0));
    EXPECT_FALSE(editor.up_action->isEnabled());
    const std::string head = id_of(editor.tree->topLevelItem(0));
    editor.move_current(1);
    EXPECT_EQ(id_of(editor.tree->topLevelItem(1)), head);
    EXPECT_TRUE(editor.up_action->isEnabled());
    editor.reset_default();
    EXPECT_TRUE(stored_menu_layout(editor.value()).is_null());
}

TEST(MenuLayoutEditorLayout, ModesFollowTheWidthAndAreKeptAsImages) {
    EXPECT_EQ(menu_editor_layout_mode(760), "wide");
    EXPECT_EQ(menu_editor_layout_mode(759), "medium");
    EXPECT_EQ(menu_editor_layout_mode(600), "medium");
    EXPECT_EQ(menu_editor_layout_mode(599), "compact");
    EXPECT_EQ(menu_editor_minimum_height("wide", 600), 360);
    EXPECT_EQ(menu_editor_minimum_height("wide", 1200), 620);
    EXPECT_EQ(menu_editor_minimum_height("medium", 600), 540);
    EXPECT_EQ(menu_editor_minimum_height("compact", 1000), 760);

    QWidget window;
    auto* editor = new MenuLayoutEditor(nullptr, &window);
    editor->set_item_alias("chat", QStringLiteral("聊聊"));
    editor->tree->setCurrentItem(editor->item_for_action("chat"));
    window.show();
    const struct {
        QSize size;
        const char* mode;
        const char* file;
    } cases[] = {{{980, 720}, "wide", "menu-layout-editor-wide.png"},
                 {{680, 900}, "medium", "menu-layout-editor-medium.png"},
                 {{480, 900}, "compact", "menu-layout-editor-compact.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        window.resize(c.size);
        editor->setGeometry(QRect(QPoint(0, 0), c.size));
        QCoreApplication::processEvents();
        EXPECT_EQ(editor->property("layoutMode").toString(), c.mode);
        const bool compact = std::string(c.mode) == "compact";
        EXPECT_EQ(editor->tree->isColumnHidden(POSITION_COLUMN), compact);
        EXPECT_EQ(editor->column_hint->isVisible(), !compact);
        const bool side_by_side = editor->preview->mapTo(editor, QPoint()).x() >
                                  editor->tree->mapTo(editor, QPoint()).x() + 100;
        EXPECT_EQ(side_by_side, std::string(c.mode) == "wide");
        EXPECT_TRUE(test::render(*editor).save(
            QString::fromStdString(pet::testing::artifact_path(c.file).string())));
    }
}

}  // namespace
}  // namespace pet::settings
