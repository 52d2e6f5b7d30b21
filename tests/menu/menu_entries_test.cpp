#include <gtest/gtest.h>
#include <QtCore/QElapsedTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "pet/menu/menu_entries.h"
#include "pet/menu/modern_menu_style.h"
#include "tests/support/process_events_until.h"

namespace pet::menu {
namespace {

template <typename Done>
bool wait_until(Done done, int bound_ms = 15000) {
    return pet::testing::process_events_until(done, bound_ms);
}

// Three open levels, as a user would have them while clicking deep inside.
struct OpenTree {
    OpenTree() {
        apply_modern_menu_style(&root, Json::object());
        second = add_submenu(&root, QStringLiteral("second"));
        third = add_submenu(second, QStringLiteral("third"));
        root.popup(QPoint(50, 50));
        second->popup(QPoint(250, 50));
        third->popup(QPoint(450, 50));
    }
    bool any_visible() const {
        return root.isVisible() || second->isVisible() || third->isVisible();
    }
    QMenu root;
    QMenu* second = nullptr;
    QMenu* third = nullptr;
};

TEST(MenuEntries, MarkedCommandsWaitForTheTreeAndComeOutInOrder) {
    OpenTree tree;
    ASSERT_TRUE(wait_until([&] { return tree.third->isVisible(); }));
    std::vector<int> ran;
    QAction* first = add_action(
        tree.third, QStringLiteral("one"), QStringLiteral("chat"), [&] { ran.push_back(1); }, true);
    EXPECT_TRUE(first->property("closeOnTrigger").toBool());
    EXPECT_FALSE(first->icon().isNull());
    first->trigger();
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(wait_until([&] { return !tree.any_visible(); }));
    // A second command queued in the same showing (a custom row calls the
    // deferral itself) lands behind the first.
    tree.root.popup(QPoint(50, 50));
    tree.second->popup(QPoint(250, 50));
    ASSERT_TRUE(wait_until([&] { return tree.second->isVisible(); }));
    EXPECT_TRUE(defer_menu_callback(tree.second, [&] { ran.push_back(2); }));

    auto commands = take_deferred_menu_callbacks(tree.third);
    ASSERT_EQ(commands.size(), 2u);
    for (auto& command : commands) {
        command();
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_TRUE(take_deferred_menu_callbacks(&tree.root).empty());
}

TEST(MenuEntries, UnmarkedOrHiddenEntriesRunAtOnce) {
    OpenTree tree;
    ASSERT_TRUE(wait_until([&] { return tree.root.isVisible(); }));
    int ran = 0;
    QAction* toggle = add_action(&tree.root, QStringLiteral("toggle"), {}, [&] { ++ran; });
    EXPECT_FALSE(toggle->property("closeOnTrigger").toBool());
    EXPECT_TRUE(toggle->icon().isNull());
    toggle->trigger();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(tree.root.isVisible());

    QMenu hidden;
    QAction* marked = add_action(
        &hidden, QStringLiteral("chat"), {}, [&] { ++ran; }, true);
    marked->trigger();
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(take_deferred_menu_callbacks(&hidden).empty());
    EXPECT_FALSE(defer_menu_callback(&hidden, [&] { ++ran; }));
    EXPECT_EQ(ran, 3);
}

// A menu that refuses to close, as a stuck native menu would.
class StubbornMenu : public QMenu {
  protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

TEST(MenuEntries, TrayCommandsWaitForTheRootAndRunLateRatherThanNever) {
    QMenu tray;
    QMenu* sub = tray.addMenu(QStringLiteral("pets"));
    bool ran = false;
    QAction* entry = add_tray_action(sub, QStringLiteral("close all"), [&] {
        ran = true;
        EXPECT_FALSE(tray.isVisible());
        EXPECT_FALSE(sub->isVisible());
    });
    EXPECT_TRUE(entry->icon().isNull());
    EXPECT_FALSE(entry->property("closeOnTrigger").toBool());
    tray.popup(QPoint(50, 50));
    sub->popup(QPoint(250, 50));
    ASSERT_TRUE(wait_until([&] { return sub->isVisible(); }));
    entry->trigger();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(wait_until([&] { return ran; }));

    StubbornMenu stuck;
    bool late = false;
    QAction* stuck_entry = add_tray_action(&stuck, QStringLiteral("quit"), [&] { late = true; });
    stuck.popup(QPoint(50, 50));
    ASSERT_TRUE(wait_until([&] { return stuck.isVisible(); }));
    QElapsedTimer since_click;
    since_click.start();
    stuck_entry->trigger();
    EXPECT_TRUE(wait_until([&] { return late; }, 30000));
    EXPECT_TRUE(stuck.isVisible());
    // Sixty checks 50 ms apart.
    EXPECT_GE(since_click.elapsed(), MENU_CLOSE_POLL_MAX * MENU_CLOSE_POLL_MS);
    stuck.hide();
}

}  // namespace
}  // namespace pet::menu
