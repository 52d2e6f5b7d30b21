// The conversation column as a person sees it: docked or as a drawer with
// its scrim, and rendered into images under the build folder, plain and
// over the dark cyber-night wallpaper.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QListWidget>

#include "pet/base/json_dialect.h"
#include "pet/base/program_assets.h"
#include "pet/chat/session_store.h"
#include "pet/chat_windows/chat_background.h"
#include "pet/chat_windows/chat_sidebar.h"
#include "pet/chat_windows/delete_conversation_dialog.h"
#include "pet/chat_windows/modern_chat_wallpaper.h"
#include "pet/chat_windows/sidebar_drawer.h"
#include "pet/chat_windows/sidebar_scrim.h"
#include "tests/chat_windows/fake_sidebar_conversation.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::chat_windows::modern {
namespace {

using chat::ChatMessage;
using chat::ChatSession;

// The inner panel painting the wallpaper behind its children, as the
// window does.
class WallpaperPanel : public QFrame {
  public:
    ChatWallpaper wallpaper;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        wallpaper.paint(painter, rect(), json::Json::object());
        QFrame::paintEvent(event);
    }
};

QString sidebar_style() {
    QFile file(
        QString::fromStdString((program_assets_dir() / "chat" / "modern_styles.qss").string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll()).replace("@ACCENT@", "#3994ff");
}

class ChatSidebarViewTest : public pet::testing::DataDirTest {
  protected:
    ChatSidebarViewTest() : store_(data_.root()), conversation_(store_) {}
    // The writer must be done before the data folder goes.
    void TearDown() override { store_.flush(); }

    void store_conversation(const std::string& words, const std::string& updated_at,
                            bool pinned = false) {
        ChatSession session = ChatSession::create("ava", "openai-main", "");
        session.messages.push_back(said("user", words));
        session.updated_at = updated_at;
        session.pinned = pinned;
        const std::filesystem::path file = store_.path_of(session);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << json::dump(session.to_dict());
    }

    void store_a_week() {
        store_conversation("周末去海边的行程安排", "2026-05-19T09:00:00+00:00", true);
        store_conversation("帮我想想今晚吃什么", "2026-05-20T12:00:00+00:00");
        store_conversation("给妈妈的生日礼物清单，预算五百元以内", "2026-05-20T03:00:00+00:00");
        store_conversation("Python 读取 CSV 的几种方式", "2026-05-17T09:00:00+00:00");
        store_conversation("论文摘要润色", "2026-05-02T09:00:00+00:00");
        store_conversation("去年的读书笔记", "2025-11-02T09:00:00+00:00");
    }

    chat::SessionStore store_;
    FakeConversation conversation_;
};

TEST_F(ChatSidebarViewTest, NarrowWindowTurnsTheColumnIntoADrawerWithAScrim) {
    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(7, 7, 7, 7);
    auto* panel = new QFrame(&window);
    outer->addWidget(panel);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new ChatSidebar(store_, conversation_, panel);
    row->addWidget(column);
    row->addWidget(new QFrame(panel), 1);
    auto* scrim = new SidebarScrim(panel);
    auto* drawer = new SidebarDrawer(&window, panel, row, column, scrim);
    window.resize(960, 700);
    window.show();
    column->refresh_sessions();

    const auto resize_to = [&](int width) {
        window.resize(width, 700);
        outer->activate();
        drawer->update_responsive_layout();
    };
    resize_to(960);
    EXPECT_FALSE(drawer->compact());
    EXPECT_EQ(row->indexOf(column), 0);

    resize_to(700);
    EXPECT_TRUE(drawer->compact());
    EXPECT_TRUE(window.property("compactLayout").toBool());
    EXPECT_TRUE(column->property("overlayDrawer").toBool());
    EXPECT_EQ(row->indexOf(column), -1);
    EXPECT_TRUE(column->isHidden());
    EXPECT_TRUE(scrim->isHidden());

    drawer->toggle_sidebar();
    EXPECT_FALSE(column->isHidden());
    EXPECT_FALSE(scrim->isHidden());
    EXPECT_EQ(column->geometry(), QRect(0, 0, 286, panel->height()));
    EXPECT_EQ(scrim->geometry(), QRect(286, 0, panel->width() - 286, panel->height()));

    QTest::mouseClick(scrim, Qt::LeftButton);
    EXPECT_TRUE(column->isHidden());
    EXPECT_TRUE(scrim->isHidden());

    drawer->toggle_sidebar();
    resize_to(1000);
    EXPECT_FALSE(drawer->compact());
    EXPECT_FALSE(window.property("compactLayout").toBool());
    EXPECT_FALSE(column->property("overlayDrawer").toBool());
    EXPECT_EQ(row->indexOf(column), 0);
    EXPECT_EQ(column->width(), 238);
    EXPECT_FALSE(column->isHidden());
    EXPECT_TRUE(scrim->isHidden());

    // Wide: the toggle hides and shows the docked column; the scrim's
    // close does nothing there.
    drawer->toggle_sidebar();
    EXPECT_TRUE(column->isHidden());
    EXPECT_FALSE(drawer->sidebar_open());
    drawer->close_sidebar();
    drawer->toggle_sidebar();
    EXPECT_FALSE(column->isHidden());
    EXPECT_TRUE(drawer->sidebar_open());
}

TEST_F(ChatSidebarViewTest, RendersTheColumnPlainAndOverTheDarkWallpaper) {
    store_a_week();
    for (const bool dark : {false, true}) {
        WallpaperPanel panel;
        panel.setObjectName("phone-shell");
        auto* row = new QHBoxLayout(&panel);
        row->setContentsMargins(0, 0, 0, 0);
        auto* column = new ChatSidebar(store_, conversation_, &panel);
        column->set_clock(
            [] { return QDateTime::fromString("2026-05-20T23:00:00Z", Qt::ISODate); });
        column->set_brand("Ava AI", {});
        row->addWidget(column);
        QString style = sidebar_style();
        if (dark) {
            const std::string value = "builtin:cyber-night";
            panel.wallpaper.resolve(value, resolve_bg_pixmap(value), 100, FillMode::Cover);
            ASSERT_TRUE(panel.wallpaper.shown());
            style += panel.wallpaper.style_overlay(
                "#3994ff", [](std::string_view, const json::Json& fallback) { return fallback; });
        }
        panel.setStyleSheet(style);
        panel.resize(238, 640);
        column->refresh_sessions();
        if (dark) {
            // The batch bar shows too.
            column->set_multi_select_mode(true);
            QListWidget* list = column->session_list();
            column->set_session_selected(list->item(1)->data(Qt::UserRole).toString().toStdString(),
                                         true);
        }
        panel.show();
        const QImage shot = panel.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        const char* name = dark ? "chat_sidebar_cyber_night.png" : "chat_sidebar_light.png";
        EXPECT_TRUE(shot.save(QString::fromStdString(pet::testing::artifact_path(name).string())));
    }
}

TEST(DeleteConversationDialogView, RendersTheCardForReview) {
    DeleteConversationDialog dialog(3);
    dialog.adjustSize();
    dialog.show();
    const QImage shot = dialog.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(dialog.width(), 430);
    EXPECT_TRUE(shot.save(QString::fromStdString(
        pet::testing::artifact_path("delete_conversation_card.png").string())));
}

}  // namespace
}  // namespace pet::chat_windows::modern
