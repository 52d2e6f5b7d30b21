// The right-click on a pet of the overlay: its context menu built for that
// pet, shown where the pointer is, then released; the commands the menu
// deferred are handed to the window, which runs them once the menu has
// closed, with the menu's host kept alive until they have run.
#pragma once

#include <QPoint>

class QMenu;

#include "pet/app/sprite_menu_host.h"

namespace pet::overlay {
class DeferredMenuCommands;
}  // namespace pet::overlay

namespace pet::app {

// The entry that closes the clicked pet, shown only while spawned pets
// run (the main pet alone is closed through the tray).
inline constexpr char EXIT_THIS_PET_LABEL[] = "退出这只";

// Builds the menu tree of `sprite` without showing it: the caller runs
// exec, takes the deferred commands and releases the tree.
QMenu* build_sprite_context_menu(SpriteMenuHost& host, overlay::OverlayShell& shell);

void run_sprite_context_menu(overlay::OverlayShell& shell, motion::PetSprite& sprite,
                             const QPoint& global, overlay::DeferredMenuCommands& commands,
                             const SpriteMenuServices& services);

}  // namespace pet::app
