#include "pet/overlay/sprite_context_menu.h"

#include <QMenu>
#include <QTimer>

#include <memory>

#include "pet/base/logging.h"
#include "pet/menu/context_menu_pipeline.h"
#include "pet/menu/menu_entries.h"
#include "pet/overlay/overlay_shell.h"

namespace pet::overlay {

QMenu* build_sprite_context_menu(SpriteMenuHost& host, OverlayShell& shell) {
    auto* root = new QMenu();
    menu::populate_context_menu(root, host);
    if (shell.roster().all_sprites().size() > 1) {
        // Beside "退出", so that closing one pet and quitting stand
        // together; last when the layout renamed or nested the quit entry.
        QAction* exit_one = menu::add_action(
            root, QString::fromUtf8(EXIT_THIS_PET_LABEL), {}, [&host] { host.exit_pet(); }, true);
        for (QAction* action : root->actions()) {
            if (action != exit_one && action->text() == QStringLiteral("退出")) {
                root->removeAction(exit_one);
                root->insertAction(action, exit_one);
                break;
            }
        }
    }
    return root;
}

ShellOverlayWindow::ContextMenu sprite_context_menu(OverlayShell& shell, sprite::PetSprite& sprite,
                                                    std::shared_ptr<Config> config) {
    auto host = std::make_shared<SpriteMenuHost>(shell, sprite, std::move(config));
    QMenu* root = build_sprite_context_menu(*host, shell);
    QTimer::singleShot(0, root, [root, slot = host->slot()] {
        const QRect shown = root->geometry();
        log::info(QStringLiteral("overlay: 右键菜单已显示 slot-%1 (%2,%3 %4x%5)")
                      .arg(slot)
                      .arg(shown.x())
                      .arg(shown.y())
                      .arg(shown.width())
                      .arg(shown.height())
                      .toStdString());
    });
    // The entries hold the host by reference: it goes with the last command
    // that needs it.
    return {root, std::move(host)};
}

}  // namespace pet::overlay
