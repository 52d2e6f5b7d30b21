#include "pet/menu/deferred_menu_commands.h"

#include <memory>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QMenu>

namespace pet::menu {
namespace {

// The queue lives in a child of the root, so it dies with the tree.
class DeferredCommandQueue : public QObject {
  public:
    explicit DeferredCommandQueue(QMenu* root) : QObject(root) {
        setObjectName(QStringLiteral("deferredMenuCommands"));
    }
    std::vector<MenuCommand> commands;
};

DeferredCommandQueue* queue_of(QMenu* root, bool create) {
    for (QObject* child : root->children()) {
        if (auto* queue = dynamic_cast<DeferredCommandQueue*>(child)) {
            return queue;
        }
    }
    return create ? new DeferredCommandQueue(root) : nullptr;
}

using MenuTree = std::vector<QPointer<QMenu>>;

// The root and every menu below it, the root first.
MenuTree tree_of(QMenu* menu) {
    MenuTree tree;
    if (QMenu* root = root_menu_of(menu)) {
        tree.emplace_back(root);
        for (QMenu* below : root->findChildren<QMenu*>()) {
            tree.emplace_back(below);
        }
    }
    return tree;
}

// Deepest first, so that no open submenu is left behind its closed parent.
void close_tree(QMenu* root) {
    const MenuTree tree = tree_of(root);
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        if (*it && (*it)->isVisible()) {
            (*it)->close();
        }
    }
}

bool any_visible(const MenuTree& tree) {
    for (const QPointer<QMenu>& menu : tree) {
        if (menu && menu->isVisible()) {
            return true;
        }
    }
    return false;
}

void check_tree_closed(std::shared_ptr<const MenuTree> tree, MenuCommand callback, int check) {
    if (!any_visible(*tree) || check >= MENU_CLOSE_POLL_MAX) {
        callback();
        return;
    }
    QTimer::singleShot(MENU_CLOSE_POLL_MS, [tree, callback = std::move(callback), check] {
        check_tree_closed(tree, callback, check + 1);
    });
}

}  // namespace

QMenu* root_menu_of(QMenu* menu) {
    QMenu* root = menu;
    while (root) {
        auto* parent = qobject_cast<QMenu*>(root->parent());
        if (!parent) {
            break;
        }
        root = parent;
    }
    return root;
}

bool defer_menu_callback(QMenu* menu, MenuCommand callback) {
    if (!menu || !menu->isVisible()) {
        if (callback) {
            callback();
        }
        return false;
    }
    QMenu* root = root_menu_of(menu);
    queue_of(root, true)->commands.push_back(std::move(callback));
    close_tree(root);
    return true;
}

std::vector<MenuCommand> take_deferred_menu_callbacks(QMenu* menu) {
    QMenu* root = root_menu_of(menu);
    if (!root) {
        return {};
    }
    DeferredCommandQueue* queue = queue_of(root, false);
    if (!queue) {
        return {};
    }
    return std::exchange(queue->commands, {});
}

void run_after_menu_closed(QMenu* menu, MenuCommand callback) {
    auto tree = std::make_shared<MenuTree>(tree_of(menu));
    for (const QPointer<QMenu>& each : *tree) {
        if (each) {
            each->close();
        }
    }
    // The first check waits for the next turn of the event loop: a native
    // tray menu reports closed only after its tracking has ended.
    QTimer::singleShot(
        0, [tree = std::shared_ptr<const MenuTree>(tree), callback = std::move(callback)] {
            check_tree_closed(tree, callback, 0);
        });
}

}  // namespace pet::menu
