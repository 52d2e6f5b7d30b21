#include <gtest/gtest.h>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "pet/dialogs/dialog_presenter.h"
#include "pet/dialogs/qt_dialog_presenter.h"
#include "tests/support/scripted_dialogs.h"

namespace pet::dialogs {
namespace {

MessageBoxRequest reset_box() {
    MessageBoxRequest request;
    request.icon = BoxIcon::warning;
    request.title = "恢复默认设置";
    request.text = "<b>不是标记</b>";
    request.buttons = {{"恢复默认", ButtonRole::destructive}, {"取消", ButtonRole::reject}};
    request.default_button = 1;
    request.escape_button = 1;
    return request;
}

// Runs once the box is up: the program's own presenter is the one place a
// real modal loop runs, so this is where its mapping is checked.
template <typename Step>
void when_box_shown(Step step) {
    QTimer::singleShot(0, [step] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        step(*box);
    });
}

TEST(QtDialogPresenter, TheBoxShowsPlainTextWithTheSafeButtonAsDefaultAndEscape) {
    QtDialogPresenter presenter;
    when_box_shown([](QMessageBox& box) {
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.windowTitle(), "恢复默认设置");
        ASSERT_NE(box.defaultButton(), nullptr);
        EXPECT_EQ(box.defaultButton()->text(), "取消");
        ASSERT_NE(box.escapeButton(), nullptr);
        EXPECT_EQ(box.escapeButton()->text(), "取消");
        box.reject();
    });
    EXPECT_EQ(presenter.ask(reset_box()), 1)
        << "closed otherwise, the box answers its escape button";

    when_box_shown([](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons())
            if (button->text() == "恢复默认")
                button->click();
    });
    EXPECT_EQ(presenter.ask(reset_box()), 0);
}

TEST(DialogPresenter, AScopedPresenterAnswersUntilItGoesAndThenTheOneBeforeIt) {
    test::ScriptedDialogs outer;
    test::ScriptedDialogs inner;
    inner.box_answers = {0};
    ScopedDialogPresenter keep_outer(outer);
    {
        ScopedDialogPresenter keep_inner(inner);
        EXPECT_EQ(dialog_presenter().ask(reset_box()), 0);
        EXPECT_EQ(dialog_presenter().ask(reset_box()), 1) << "no answer left: the escape button";
    }
    EXPECT_EQ(&dialog_presenter(), &outer);
    EXPECT_EQ(inner.boxes.size(), 2u);
}

TEST(DialogPresenter, AnInformBoxGoesThroughThePresenterWithOneOkThatAlsoCloses) {
    test::ScriptedDialogs dialogs;
    ScopedDialogPresenter keep(dialogs);
    inform(nullptr, BoxIcon::information, "导出成功", "已导出到 a.json");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const MessageBoxRequest& box = dialogs.boxes[0];
    EXPECT_EQ(box.icon, BoxIcon::information);
    EXPECT_EQ(box.title, "导出成功");
    EXPECT_EQ(box.text, "已导出到 a.json");
    ASSERT_EQ(box.buttons.size(), 1u);
    EXPECT_EQ(box.buttons[0].label, "确定");
    EXPECT_EQ(box.buttons[0].role, ButtonRole::accept);
    EXPECT_EQ(box.default_button, 0);
    EXPECT_EQ(box.escape_button, 0);
}

}  // namespace
}  // namespace pet::dialogs
