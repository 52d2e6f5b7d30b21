// The right-click on a pet of the overlay: its context menu built for that
// pet over a menu host of its own, which the window keeps alive until the
// commands the menu deferred have run.
#pragma once

#include <QPoint>

class QMenu;

#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/sprite_menu_host.h"

namespace pet::overlay {

// The entry that closes the clicked pet, shown only while spawned pets
// run (the main pet alone is closed through the tray).
inline constexpr char EXIT_THIS_PET_LABEL[] = "退出这只";

// Builds the menu tree of `host`'s pet without showing it: the caller runs
// exec, takes the deferred commands and releases the tree.
QMenu* build_sprite_context_menu(SpriteMenuHost& host, OverlayShell& shell);

// The whole context menu of a right-clicked pet, as the window runs it.
ShellOverlayWindow::ContextMenu sprite_context_menu(OverlayShell& shell, sprite::PetSprite& sprite,
                                                    std::shared_ptr<Config> config);

}  // namespace pet::overlay
