#include "pet/chat_windows/chat_sidebar.h"
#include "tests/chat_windows/fake_sidebar_conversation.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QCoreApplication>
#include <QtGui/QEnterEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "pet/base/json_dialect.h"
#include "pet/chat/session_store.h"
#include "pet/chat_windows/delete_conversation_dialog.h"
#include "pet/chat_windows/session_list_row.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_data_dir.h"

namespace pet::chat_windows::modern {
namespace {

using chat::ChatMessage;
using chat::ChatSession;

constexpr char CHARACTER[] = "ava";

class ChatSidebarTest : public pet::testing::DataDirTest {
  protected:
    ChatSidebarTest() : store_(data_.root()), conversation_(store_), presenter_(dialogs_) {}
    // The writer must be done before the data folder goes.
    void TearDown() override { store_.flush(); }

    // Writes a conversation as another process would have left it, with
    // its own update time.
    ChatSession stored(const std::string& first_words, const std::string& updated_at,
                       bool pinned = false) {
        ChatSession session = ChatSession::create(CHARACTER, "openai-main", "");
        session.messages.push_back(said("user", first_words));
        session.updated_at = updated_at;
        session.pinned = pinned;
        const std::filesystem::path file = store_.path_of(session);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << json::dump(session.to_dict());
        return session;
    }

    ChatSidebar& sidebar() {
        if (!sidebar_) {
            sidebar_ = std::make_unique<ChatSidebar>(store_, conversation_);
            // Tall enough for every row of these tests to be in view.
            sidebar_->resize(238, 900);
            sidebar_->show();
            sidebar_->set_clock(
                [] { return QDateTime::fromString("2026-05-20T23:00:00Z", Qt::ISODate); });
        }
        return *sidebar_;
    }

    std::vector<QString> list_texts() {
        std::vector<QString> texts;
        QListWidget* list = sidebar().session_list();
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            const QString title = item->data(SESSION_TITLE_ROLE).toString();
            texts.push_back(title.isEmpty() ? item->text() : title);
        }
        return texts;
    }

    // The conversations' titles in list order, without the headers (saves
    // stamp the real time, so groups are checked only where nothing saves).
    std::vector<QString> titles() {
        std::vector<QString> texts;
        QListWidget* list = sidebar().session_list();
        for (int row = 0; row < list->count(); ++row) {
            const QString title = list->item(row)->data(SESSION_TITLE_ROLE).toString();
            if (!title.isEmpty())
                texts.push_back(title);
        }
        return texts;
    }

    SessionListRow* row_of(const ChatSession& session) {
        QListWidget* list = sidebar().session_list();
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->data(Qt::UserRole).toString().toStdString() == session.session_id)
                return qobject_cast<SessionListRow*>(list->itemWidget(list->item(row)));
        }
        return nullptr;
    }

    // Answers the next confirmation card with one of its buttons, noting
    // what it said.
    void answer_card(const char* button) {
        dialogs_.dialog_answers.push_back([this, button](QDialog& dialog) {
            card_titles_.push_back(dialog.findChild<QLabel*>("delete-dialog-title")->text());
            auto* confirm = dialog.findChild<QPushButton*>("confirm-delete-button");
            card_confirms_.push_back(confirm->text());
            // The program makes no share links, so the card mentions none.
            EXPECT_EQ(dialog.findChild<QLabel*>("delete-dialog-detail"), nullptr);
            dialog.findChild<QPushButton*>(button)->click();
            return dialog.result();
        });
    }

    bool on_disk(const ChatSession& session) {
        store_.flush();
        return std::filesystem::exists(store_.path_of(session));
    }

    chat::SessionStore store_;
    FakeConversation conversation_;
    pet::test::ScriptedDialogs dialogs_;
    dialogs::ScopedDialogPresenter presenter_;
    std::unique_ptr<ChatSidebar> sidebar_;
    std::vector<QString> card_titles_;
    std::vector<QString> card_confirms_;
};

TEST_F(ChatSidebarTest, GroupsFiveConversationsUnderTheirHeadersOnce) {
    stored("今天的问候", "2026-05-20T01:00:00.000000+00:00");
    stored("上周的计划", "2026-05-16T09:00:00+00:00");
    stored("置顶旧的", "2026-01-02T09:00:00+00:00", true);
    const ChatSession newest_pin = stored("置顶新的", "2026-05-19T09:00:00+00:00", true);
    stored("上个月的书单", "2026-05-01T09:00:00+00:00");
    stored("去年的旅行", "2025-10-01T09:00:00+00:00");

    sidebar().refresh_sessions();

    const std::vector<QString> expected = {"置顶",         "置顶新的", "置顶旧的",   "今天",
                                           "今天的问候",   "7 天内",   "上周的计划", "30 天内",
                                           "上个月的书单", "更早",     "去年的旅行"};
    EXPECT_EQ(list_texts(), expected);
    QListWidget* list = sidebar().session_list();
    EXPECT_EQ(list->item(0)->flags(), Qt::NoItemFlags);
    EXPECT_TRUE(list->item(0)->data(Qt::UserRole).toString().isEmpty());
    EXPECT_EQ(list->item(0)->sizeHint().height(), 27);
    EXPECT_EQ(list->item(1)->sizeHint().height(), 36);
    EXPECT_EQ(list->item(1)->toolTip().toStdString(), newest_pin.session_id);

    // Without a current conversation the first listed one becomes current,
    // without reloading the timeline.
    ASSERT_TRUE(conversation_.current);
    EXPECT_EQ(conversation_.current->session_id, newest_pin.session_id);
    EXPECT_EQ(conversation_.changes, std::vector{TimelineChange::Keep});
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(conversation_.title, "置顶新的");
    EXPECT_EQ(list->toolTip(),
              "当前会话：" + QString::fromStdString(newest_pin.session_id.substr(0, 8)));
}

TEST_F(ChatSidebarTest, RowsAppearAsTheyScrollIntoView) {
    for (int i = 0; i < 60; ++i)
        stored("第 " + std::to_string(i) + " 个",
               "2026-05-20T01:" + QString::number(i).rightJustified(2, '0').toStdString() +
                   ":00+00:00");
    sidebar().refresh_sessions();
    QListWidget* list = sidebar().session_list();
    ASSERT_EQ(list->count(), 61);
    EXPECT_NE(list->itemWidget(list->item(1)), nullptr);
    EXPECT_EQ(list->itemWidget(list->item(60)), nullptr);

    list->scrollToBottom();
    auto* last = qobject_cast<SessionListRow*>(list->itemWidget(list->item(60)));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->title(), "第 0 个");
    EXPECT_TRUE(list->visualItemRect(list->item(60)).intersects(list->viewport()->rect()));
}

TEST_F(ChatSidebarTest, CharacterWithoutConversationsGetsANewOne) {
    sidebar().refresh_sessions();
    ASSERT_TRUE(conversation_.current);
    EXPECT_EQ(sidebar().session_list()->count(), 2);  // 今天 and the new one
    EXPECT_EQ(store_.list(CHARACTER).size(), 1u);
    EXPECT_TRUE(conversation_.title.startsWith("新会话"));
}

TEST_F(ChatSidebarTest, RenameThroughTheRowMenuKeepsSixtyCharactersAndMovesUp) {
    stored("较新的", "2026-05-20T08:00:00+00:00");
    const ChatSession older = stored("较旧的", "2026-05-20T02:00:00+00:00");
    sidebar().refresh_sessions();

    dialogs_.text_answers = {QString(80, QChar(u'名')), std::nullopt, QString("   ")};
    const auto rename_through_menu = [&] {
        SessionListRow* row = row_of(*store_.load(older.session_id, CHARACTER));
        ASSERT_NE(row, nullptr);
        row->open_menu();
        auto* menu = row->findChild<QMenu*>("session-action-menu");
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 3);
        EXPECT_EQ(menu->actions()[1]->text(), "置顶 / 取消置顶");
        menu->actions()[0]->trigger();
        menu->close();
        QCoreApplication::processEvents();
    };

    rename_through_menu();
    ASSERT_EQ(dialogs_.text_requests.size(), 1u);
    EXPECT_EQ(dialogs_.text_requests[0].title, "重命名会话");
    EXPECT_EQ(dialogs_.text_requests[0].label, "会话名称");
    EXPECT_EQ(dialogs_.text_requests[0].initial, "较旧的");
    const QString sixty(60, QChar(u'名'));
    EXPECT_EQ(store_.load(older.session_id, CHARACTER)->custom_title, sixty.toStdString());
    // Saving stamped it: the renamed one now leads its group.
    EXPECT_EQ(titles(), (std::vector<QString>{sixty, "较新的"}));

    rename_through_menu();  // cancelled
    EXPECT_EQ(store_.load(older.session_id, CHARACTER)->custom_title, sixty.toStdString());

    rename_through_menu();  // blank: the derived title is back
    EXPECT_EQ(store_.load(older.session_id, CHARACTER)->custom_title, "");
    EXPECT_EQ(titles()[0], "较旧的");
}

TEST_F(ChatSidebarTest, BatchDeleteAsksAboutTheCountAndCancelKeepsTheMode) {
    const ChatSession a = stored("一", "2026-05-20T05:00:00+00:00");
    const ChatSession b = stored("二", "2026-05-20T04:00:00+00:00");
    const ChatSession c = stored("三", "2026-05-20T03:00:00+00:00");
    const ChatSession kept = stored("四", "2026-05-20T02:00:00+00:00");
    sidebar().refresh_sessions();

    sidebar().toggle_multi_select_mode();
    EXPECT_FALSE(sidebar().batch_bar()->isHidden());
    EXPECT_FALSE(sidebar().batch_delete_button()->isEnabled());
    EXPECT_EQ(sidebar().multi_select_button()->toolTip(), "退出批量管理");
    for (const ChatSession* session : {&a, &b, &c}) {
        SessionListRow* row = row_of(*session);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->select_button()->isHidden());
        row->select_button()->click();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(sidebar().caption()->text(), "已选择 3 个对话");
    EXPECT_TRUE(sidebar().batch_delete_button()->isEnabled());
    EXPECT_TRUE(row_of(b)->select_button()->isChecked());

    answer_card("cancel-delete-button");
    sidebar().batch_delete_button()->click();
    EXPECT_EQ(card_titles_.back(), "删除后，选中的 3 个对话将不可恢复");
    EXPECT_EQ(card_confirms_.back(), "删除 3 个对话");
    EXPECT_TRUE(sidebar().multi_select_mode());
    EXPECT_EQ(sidebar().selected_sessions().size(), 3u);
    EXPECT_TRUE(on_disk(a) && on_disk(b) && on_disk(c));

    answer_card("confirm-delete-button");
    sidebar().batch_delete_button()->click();
    EXPECT_FALSE(on_disk(a) || on_disk(b) || on_disk(c));
    EXPECT_TRUE(on_disk(kept));
    EXPECT_FALSE(sidebar().multi_select_mode());
    EXPECT_TRUE(sidebar().batch_bar()->isHidden());
    EXPECT_EQ(sidebar().caption()->text(), "会话");
    EXPECT_EQ(sidebar().multi_select_button()->toolTip(), "批量管理会话");
    EXPECT_EQ(titles(), std::vector<QString>{"四"});
    EXPECT_EQ(dialogs_.dialog_titles, (std::vector<QString>{"删除对话", "删除对话"}));
}

TEST_F(ChatSidebarTest, ClickingARowInMultiSelectTogglesItWithoutSwitching) {
    const ChatSession first = stored("第一", "2026-05-20T05:00:00+00:00");
    const ChatSession second = stored("第二", "2026-05-20T04:00:00+00:00");
    sidebar().refresh_sessions();
    sidebar().set_multi_select_mode(true);
    const auto changes_before = conversation_.changes.size();

    const auto click_row_of = [&](const ChatSession& session) {
        QListWidget* list = sidebar().session_list();
        QListWidgetItem* item = list->item(2);
        ASSERT_EQ(item->data(Qt::UserRole).toString().toStdString(), session.session_id);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).topLeft() + QPoint(40, 5));
        QCoreApplication::processEvents();
    };
    click_row_of(second);
    EXPECT_EQ(sidebar().selected_sessions(), std::vector{second.session_id});
    click_row_of(second);
    EXPECT_TRUE(sidebar().selected_sessions().empty());
    EXPECT_EQ(conversation_.current->session_id, first.session_id);
    EXPECT_EQ(conversation_.changes.size(), changes_before);

    // Outside the mode the same click switches the conversation.
    sidebar().set_multi_select_mode(false);
    click_row_of(second);
    EXPECT_EQ(conversation_.current->session_id, second.session_id);
    EXPECT_EQ(conversation_.changes.back(), TimelineChange::Reload);
}

TEST_F(ChatSidebarTest, DeletingTheStreamingCurrentOneStopsAndLoadsTheNewestLeft) {
    const ChatSession newest = stored("最新", "2026-05-20T06:00:00+00:00");
    const ChatSession pinned_old = stored("置顶", "2026-05-01T06:00:00+00:00", true);
    const ChatSession current = stored("正在聊", "2026-05-20T03:00:00+00:00");
    stored("更早的", "2026-05-19T03:00:00+00:00");
    sidebar().refresh_sessions();
    sidebar().select_session(current.session_id);
    sidebar().set_multi_select_mode(true);
    conversation_.replying = true;

    answer_card("confirm-delete-button");
    sidebar().delete_button()->click();

    EXPECT_EQ(card_titles_.back(), "删除后，该对话将不可恢复");
    EXPECT_EQ(card_confirms_.back(), "删除该对话");
    EXPECT_EQ(conversation_.stops, 1);
    EXPECT_FALSE(on_disk(current));
    // The most recently updated one, not the first of the pinned order.
    EXPECT_EQ(conversation_.current->session_id, newest.session_id);
    EXPECT_NE(conversation_.current->session_id, pinned_old.session_id);
    EXPECT_EQ(conversation_.changes.back(), TimelineChange::Reload);
    EXPECT_FALSE(sidebar().multi_select_mode());
    EXPECT_EQ(sidebar().multi_select_button()->toolTip(), "批量管理会话");
}

TEST_F(ChatSidebarTest, DeletingTheLastOneLeavesANewEmptyOne) {
    const ChatSession only = stored("唯一", "2026-05-20T06:00:00+00:00");
    sidebar().refresh_sessions();

    answer_card("confirm-delete-button");
    EXPECT_TRUE(sidebar().delete_sessions({only.session_id, only.session_id}));

    EXPECT_FALSE(on_disk(only));
    ASSERT_TRUE(conversation_.current);
    EXPECT_NE(conversation_.current->session_id, only.session_id);
    EXPECT_TRUE(conversation_.current->messages.empty());
    const std::vector<ChatSession> listed = store_.list(CHARACTER);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].session_id, conversation_.current->session_id);
}

TEST_F(ChatSidebarTest, OneDeletedByAnotherProcessOnlyRefreshesTheList) {
    const ChatSession current = stored("当前", "2026-05-20T06:00:00+00:00");
    const ChatSession gone = stored("已被删除", "2026-05-20T05:00:00+00:00");
    sidebar().refresh_sessions();
    const auto changes_before = conversation_.changes.size();
    std::filesystem::remove(store_.path_of(gone));

    sidebar().select_session(gone.session_id);
    EXPECT_EQ(conversation_.current->session_id, current.session_id);
    EXPECT_EQ(conversation_.changes.size(), changes_before);
    EXPECT_EQ(conversation_.resets, 0);
    EXPECT_EQ(titles(), std::vector<QString>{"当前"});

    // Its row actions and deletion ask nothing and do nothing.
    sidebar().session_action(gone.session_id, SessionRowAction::Pin);
    EXPECT_FALSE(sidebar().delete_sessions({gone.session_id}));
    EXPECT_TRUE(dialogs_.dialog_titles.empty());
    EXPECT_TRUE(dialogs_.text_requests.empty());
}

TEST_F(ChatSidebarTest, ClearingAsksFirstAndCancelChangesNothing) {
    const ChatSession current = stored("要清空的", "2026-05-20T06:00:00+00:00");
    sidebar().refresh_sessions();
    conversation_.replying = true;

    answer_card("cancel-delete-button");
    sidebar().clear_button()->click();
    EXPECT_EQ(card_titles_.back(), "清空后，该对话的消息将不可恢复");
    EXPECT_EQ(card_confirms_.back(), "清空该对话");
    EXPECT_EQ(conversation_.stops, 0);
    EXPECT_EQ(store_.load(current.session_id, CHARACTER)->messages.size(), 1u);

    answer_card("confirm-delete-button");
    sidebar().clear_button()->click();
    EXPECT_EQ(conversation_.stops, 1);
    EXPECT_TRUE(store_.load(current.session_id, CHARACTER)->messages.empty());
    EXPECT_EQ(conversation_.changes.back(), TimelineChange::Empty);
    EXPECT_TRUE(conversation_.current->messages.empty());
    // Still listed, now under its derived title.
    ASSERT_EQ(titles().size(), 1u);
    EXPECT_TRUE(titles()[0].startsWith("新会话 · "));
}

TEST_F(ChatSidebarTest, BatchPinAndSinglePinReorderTheList) {
    const ChatSession a = stored("甲", "2026-05-20T06:00:00+00:00");
    stored("乙", "2026-05-20T05:00:00+00:00");
    const ChatSession c = stored("丙", "2026-05-20T04:00:00+00:00");
    sidebar().refresh_sessions();

    sidebar().set_multi_select_mode(true);
    sidebar().set_session_selected(c.session_id, true);
    sidebar().batch_pin_button()->click();
    EXPECT_FALSE(sidebar().multi_select_mode());
    EXPECT_TRUE(store_.load(c.session_id, CHARACTER)->pinned);
    EXPECT_EQ(list_texts()[0], "置顶");
    EXPECT_EQ(titles(), (std::vector<QString>{"丙", "甲", "乙"}));

    // Unpinned, it stays first: the save made it the newest.
    sidebar().session_action(c.session_id, SessionRowAction::Pin);
    EXPECT_FALSE(store_.load(c.session_id, CHARACTER)->pinned);
    EXPECT_NE(list_texts()[0], "置顶");
    EXPECT_EQ(titles(), (std::vector<QString>{"丙", "甲", "乙"}));

    // Selecting outside the mode is ignored.
    sidebar().set_session_selected(a.session_id, true);
    EXPECT_TRUE(sidebar().selected_sessions().empty());
}

TEST_F(ChatSidebarTest, NewConversationEmptiesTheTimelineAndLeadsTheList) {
    stored("旧的", "2026-05-20T06:00:00+00:00");
    sidebar().refresh_sessions();
    conversation_.replying = true;

    sidebar().new_conversation_button()->click();
    EXPECT_EQ(conversation_.stops, 1);
    EXPECT_EQ(conversation_.changes.back(), TimelineChange::Empty);
    EXPECT_EQ(conversation_.resets, 1);
    EXPECT_EQ(sidebar().session_list()->currentRow(), 1);
    EXPECT_EQ(sidebar().session_list()->item(1)->data(Qt::UserRole).toString().toStdString(),
              conversation_.current->session_id);
}

TEST(SessionListRow, MoreButtonShowsOnHoverOutsideMultiSelect) {
    SessionListRow row("0123456789abcdef0123456789abcdef", "周末计划");
    row.resize(220, 36);
    row.show();
    const auto enter = [&] {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&row, &event);
    };
    const auto leave = [&] {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&row, &event);
    };
    EXPECT_TRUE(row.more_button()->isHidden());
    enter();
    EXPECT_FALSE(row.more_button()->isHidden());
    leave();
    EXPECT_TRUE(row.more_button()->isHidden());

    row.set_selection_mode(true, true);
    EXPECT_TRUE(row.select_button()->isChecked());
    EXPECT_FALSE(row.select_button()->isHidden());
    enter();
    EXPECT_TRUE(row.more_button()->isHidden());
    row.set_selection_mode(false, false);
    EXPECT_TRUE(row.select_button()->isHidden());
}

}  // namespace
}  // namespace pet::chat_windows::modern
