// The right-click pipeline over a fake host: the tree is styled before it
// is built, follows the layout of the moment, and is released every time.
#include <mutex>
#include <unordered_set>

#include <gtest/gtest.h>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "pet/menu/context_menu_pipeline.h"
#include "pet/menu/deferred_menu_commands.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/modern_menu_style.h"
#include "tests/menu/fake_menu_host.h"
#include "tests/support/process_events_until.h"

// Qt's table of hooks for debugging tools: QtCore calls these for every
// QObject made and destroyed.
extern Q_CORE_EXPORT quintptr qtHookData[];

namespace pet::menu {
namespace {

using testing::FakeMenuHost;

// Objects made on the GUI thread and still alive, seen through the hooks.
// Worker threads are left out: Qt's pooled threads come and go on their
// own clock.
class LiveObjects {
  public:
    static qsizetype count() {
        install();
        // Qt converts large images on its global pool, whose idle threads
        // would otherwise expire on their own clock.
        QThreadPool::globalInstance()->waitForDone();
        const std::lock_guard lock(mutex());
        return static_cast<qsizetype>(alive().size());
    }

  private:
    static void install() {
        static const bool installed = [] {
            qtHookData[kAddObject] = reinterpret_cast<quintptr>(&added);
            qtHookData[kRemoveObject] = reinterpret_cast<quintptr>(&removed);
            return true;
        }();
        (void)installed;
    }
    static void added(QObject* object) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            const std::lock_guard lock(mutex());
            alive().insert(object);
        }
    }
    static void removed(QObject* object) {
        const std::lock_guard lock(mutex());
        alive().erase(object);
    }
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::unordered_set<QObject*>& alive() {
        static std::unordered_set<QObject*> instance;
        return instance;
    }
    static constexpr int kAddObject = 3;
    static constexpr int kRemoveObject = 4;
};

QMenu* make_tree(FakeMenuHost& host) {
    auto* root = new QMenu;
    populate_context_menu(root, host);
    return root;
}

Json layout_of(std::initializer_list<const char*> ids) {
    Json nodes = Json::array();
    for (const char* id : ids) {
        nodes.push_back(Json{{"type", "action"}, {"id", id}, {"visible", true}});
    }
    return Json{{"schema_version", 1}, {"nodes", nodes}};
}

QStringList texts(const QMenu& menu) {
    QStringList out;
    for (QAction* action : menu.actions()) {
        out << (action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    return out;
}

TEST(ContextMenuPipeline, EachTreeIsStyledFirstAndFollowsTheLayoutOfTheMoment) {
    FakeMenuHost host;
    host.on_open_chat = [] {};
    host.config.values["context_menu_layout"] = layout_of({"chat", "quit"});
    QMenu first;
    populate_context_menu(&first, host);
    EXPECT_EQ(first.property(MENU_STYLE_PROPERTY).toString(), QStringLiteral("modern"));
    EXPECT_EQ(texts(first).size(), 2);
    EXPECT_EQ(texts(first).front(), QStringLiteral("AI 对话"));

    // A new layout shows on the next right-click, with nothing else done.
    host.config.values["context_menu_layout"] = layout_of({"quit"});
    QMenu second;
    populate_context_menu(&second, host);
    EXPECT_EQ(texts(second).size(), 1);
}

TEST(ContextMenuPipeline, ReleasedTreesAreGoneOnTheNextTurnAndNothingGrows) {
    FakeMenuHost host;
    host.on_open_chat = [] {};
    const auto right_click = [&host] {
        QPointer<QMenu> released = make_tree(host);
        release_menu_tree(released);
        // The next right-click comes after the event loop has run.
        return pet::testing::process_events_until([&] { return released.isNull(); }, 20000);
    };
    // Warm once: styles, fonts and the event loop create their shared
    // objects on first use.
    ASSERT_TRUE(right_click());
    const qsizetype widgets_before = QApplication::allWidgets().size();
    const qsizetype objects_before = LiveObjects::count();
    delete make_tree(host);
    ASSERT_EQ(LiveObjects::count(), objects_before) << "a deleted tree leaves nothing";
    {
        QMenu shown;
        populate_context_menu(&shown, host);
        ASSERT_GT(LiveObjects::count(), objects_before + 50) << "the count sees the tree";
    }
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(right_click());
    }
    EXPECT_EQ(QApplication::allWidgets().size(), widgets_before);
    EXPECT_EQ(LiveObjects::count(), objects_before);
}

TEST(ContextMenuPipeline, CommandsTakenAfterExecRunInOrderAfterTheTreeIsGone) {
    FakeMenuHost host;
    auto* root = new QMenu;
    populate_context_menu(root, host);
    std::vector<int> ran;
    QPointer<QMenu> tree = root;
    // Commands are deferred only while their menu shows; deferring one
    // closes the menu, so it is shown again for the second.
    for (int command : {1, 2}) {
        root->popup(QPoint(10, 10));
        ASSERT_TRUE(pet::testing::process_events_until([&] { return root->isVisible(); }, 20000));
        ASSERT_TRUE(defer_menu_callback(
            root, [&, command] { ran.push_back(tree.isNull() ? command : -command); }));
    }
    const auto commands = take_deferred_menu_callbacks(root);
    // As the legacy window does: the timer is armed when the tree is gone,
    // and bound to the window, which outlives the tree.
    QObject host_window;
    QObject::connect(root, &QObject::destroyed, &host_window, [&] {
        QTimer::singleShot(0, &host_window, [&commands] {
            for (const auto& command : commands) {
                command();
            }
        });
    });
    release_menu_tree(root);
    ASSERT_TRUE(pet::testing::process_events_until([&] { return ran.size() == 2; }, 20000));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace pet::menu
