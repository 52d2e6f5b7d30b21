#include "pet/menu/context_menu_pipeline.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtWidgets/QMenu>

#include "pet/menu/animation_submenus.h"
#include "pet/menu/menu_action_registry.h"
#include "pet/menu/menu_host.h"
#include "pet/menu/menu_layout_resolver.h"
#include "pet/menu/modern_check_layer.h"
#include "pet/menu/modern_menu_style.h"
#include "pet/menu/responsive_menu_style.h"
#include "pet/menu/stay_open_menu_filter.h"

namespace pet::menu {
namespace {

struct ReleaseChecks {
    QPointer<QMenu> root;
    std::vector<QPointer<QThreadPool>> pools;
    int checks = 0;
};

bool decodes_running(const ReleaseChecks& release) {
    return std::any_of(
        release.pools.begin(), release.pools.end(),
        [](const QPointer<QThreadPool>& pool) { return pool && !pool->waitForDone(0); });
}

void check_release(const std::shared_ptr<ReleaseChecks>& release) {
    if (!release->root) {
        return;
    }
    if (release->checks >= MENU_RELEASE_CHECKS || !decodes_running(*release)) {
        if (release->checks >= MENU_RELEASE_CHECKS) {
            let_busy_icon_pools_go(release->root);
        }
        release->root->deleteLater();
        return;
    }
    ++release->checks;
    QTimer::singleShot(MENU_RELEASE_CHECK_MS, release->root, [release] { check_release(release); });
}

}  // namespace

void build_modern_menu(QMenu* menu, MenuHost& host) {
    const MenuActionRegistry& registry = menu_actions();
    const ResolvedMenuLayout layout =
        resolve_menu_layout(host.cfg().get("context_menu_layout", Json()), registry.ids(),
                            registry.available_ids(host));
    registry.populate(menu, host, layout.nodes, registry.enabled_ids(host));
}

void populate_context_menu(QMenu* menu, MenuHost& host) {
    apply_modern_menu_style(menu, host.cfg().get("context_menu_appearance", Json::object()));
    build_modern_menu(menu, host);
    install_modern_check_indicators(menu);
    install_responsive_menu_style(menu);
    install_stay_open_interaction(menu);
}

void warm_context_menu(MenuHost& host) {
    QMenu tree;
    populate_context_menu(&tree, host);
    // Polishing and sizing load what the first paint would.
    tree.ensurePolished();
    (void)tree.sizeHint();
    for (QMenu* submenu : tree.findChildren<QMenu*>()) {
        submenu->ensurePolished();
    }
}

void release_menu_tree(QMenu* menu) {
    if (!menu) {
        return;
    }
    auto release = std::make_shared<ReleaseChecks>();
    release->root = menu;
    for (QThreadPool* pool : drop_queued_icon_jobs(menu)) {
        release->pools.emplace_back(pool);
    }
    if (release->pools.empty()) {
        menu->deleteLater();
        return;
    }
    check_release(release);
}

}  // namespace pet::menu
