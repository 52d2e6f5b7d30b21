#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>

#include "pet/dialogs/dialog_presenter.h"
#include "pet/settings/quick_launch_editor.h"
#include "pet/settings/quick_launch_item_row.h"
#include "pet/settings/settings_sidebar.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/scripted_dialogs.h"

namespace pet::settings {
namespace {

using pet::json::Json;

const Json BROWSER = Json{{"name", "默认浏览器"}, {"path", ""}, {"kind", "default_browser"}};

Json app(const char* name, const char* path) {
    return Json{{"name", name}, {"path", path}, {"kind", "application"}};
}

TEST(QuickLaunchEditor, DefaultListShowsTheBrowser) {
    QuickLaunchEditor editor(Json::array({BROWSER}));
    EXPECT_EQ(editor.apps(), Json::array({BROWSER}));
    EXPECT_EQ(editor.count_label->text(), "1 个快捷项");
    EXPECT_EQ(editor.list->height(), 66);
    QListWidgetItem* item = editor.list->item(0);
    EXPECT_EQ(item->data(THEMED_ICON_ROLE).toList(), QVariantList({"web", 22}));
    EXPECT_EQ(item->toolTip(), "使用系统默认浏览器");
    auto* row = qobject_cast<QuickLaunchItemRow*>(editor.list->itemWidget(item));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name_label->text(), "默认浏览器");
    EXPECT_EQ(row->detail_label->text(), "系统默认浏览器");
    EXPECT_TRUE(row->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(QuickLaunchEditor, AddsRecordsAndSizesTheList) {
    QuickLaunchEditor editor;
    QSignalSpy changed(&editor, &QuickLaunchEditor::changed);
    EXPECT_EQ(editor.count_label->text(), "0 个快捷项");
    EXPECT_TRUE(editor.list->isHidden());
    EXPECT_FALSE(editor.empty_label->isHidden());
    editor.add_app(app("", "/opt/tools/editor.bin.sh"));
    editor.add_app(app("无路径", ""));
    editor.add_app(Json{{"kind", "default_browser"}});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(editor.apps(), Json::array({app("editor.bin", "/opt/tools/editor.bin.sh"), BROWSER}));
    EXPECT_EQ(editor.list->item(0)->toolTip(), "/opt/tools/editor.bin.sh");
    editor.add_default_browser();
    EXPECT_EQ(changed.count(), 2);
    editor.add_app(app("三", "/c"));
    EXPECT_EQ(editor.list->height(), 178);
    editor.add_app(app("四", "/d"));
    EXPECT_EQ(editor.list->height(), 226);
    EXPECT_EQ(quick_launch_list_height(9), 226);
}

TEST(QuickLaunchEditor, TicksInTheCheckZoneAndRemovesTicked) {
    QuickLaunchEditor editor(Json::array({app("一", "/a"), app("二", "/b")}));
    editor.resize(420, 200);
    editor.show();
    QSignalSpy changed(&editor, &QuickLaunchEditor::changed);
    editor.remove_ticked();
    EXPECT_EQ(editor.list->count(), 2);
    EXPECT_EQ(changed.count(), 1);
    QWidget* viewport = editor.list->viewport();
    // The view lays its items out on a later turn.
    ASSERT_TRUE(test::wait_for(
        [&] { return editor.list->visualItemRect(editor.list->item(1)).top() > 0; }));
    const QRect second = editor.list->visualItemRect(editor.list->item(1));
    const QPoint in_zone = second.topLeft() + QPoint(QUICK_LAUNCH_TICK_ZONE - 6, 20);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, in_zone);
    EXPECT_EQ(editor.list->item(1)->checkState(), Qt::Checked);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, in_zone);
    EXPECT_EQ(editor.list->item(1)->checkState(), Qt::Unchecked);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, second.topLeft() + QPoint(200, 20));
    EXPECT_EQ(editor.list->item(1)->checkState(), Qt::Unchecked);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, in_zone);
    editor.remove_ticked();
    EXPECT_EQ(editor.apps(), Json::array({app("一", "/a")}));
    editor.list->item(0)->setCheckState(Qt::Checked);
    editor.remove_ticked();
    EXPECT_EQ(editor.count_label->text(), "0 个快捷项");
    EXPECT_TRUE(editor.list->isHidden());
    EXPECT_FALSE(editor.empty_label->isHidden());
}

// A drop moves the row in the list's model; the order of apps() and the
// row widgets follow.
TEST(QuickLaunchEditor, OrderFollowsAMove) {
    QuickLaunchEditor editor(Json::array({app("一", "/a"), app("二", "/b")}));
    ASSERT_TRUE(editor.list->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0));
    EXPECT_EQ(editor.apps(), Json::array({app("二", "/b"), app("一", "/a")}));
    auto* row = qobject_cast<QuickLaunchItemRow*>(editor.list->itemWidget(editor.list->item(0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name_label->text(), "二");
    EXPECT_EQ(editor.list->dragDropMode(), QAbstractItemView::InternalMove);
}

TEST(QuickLaunchEditor, ChosenApplicationIsAdded) {
    pet::test::ScriptedDialogs dialogs;
    pet::dialogs::ScopedDialogPresenter installed(dialogs);
    QuickLaunchEditor editor;
    editor.choose_application();  // cancelled
    EXPECT_EQ(editor.list->count(), 0);
    dialogs.path_answers.push_back("/usr/bin/gimp-2.10");
    editor.choose_application();
    ASSERT_EQ(dialogs.file_requests.size(), 2u);
    EXPECT_EQ(dialogs.file_requests[0].title, "选择需要快捷启动的应用");
    EXPECT_EQ(dialogs.file_requests[0].filter, "应用程序 (*.app);;所有文件 (*)");
    EXPECT_EQ(editor.apps(), Json::array({app("gimp-2", "/usr/bin/gimp-2.10")}));
}

}  // namespace
}  // namespace pet::settings
