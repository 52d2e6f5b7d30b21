// Whole resets from the settings window's sidebar: this pet's own settings
// (its profile; the place on the desktop stays) or the settings shared by
// all pets (config.json; profiles and chat credentials stay). After a
// successful reset the window closes without writing its controls, which
// hold the values from before the reset, and the pet process is told to
// pick the defaults up.
#pragma once

#include <QtCore/QString>

#include <memory>

#include "pet/dialogs/dialog_presenter.h"

class QPushButton;
class QVBoxLayout;

namespace pet {
class ConfigView;
}

namespace pet::settings {

class ModernSettingsDialog;

enum class ResetScope { Slot, Global };

// A window over a routed per-pet view resets per pet unless told otherwise.
bool reset_scope_is_slot(const ModernSettingsDialog& dialog);
ResetScope resolve_reset_scope(const ModernSettingsDialog& dialog,
                               std::optional<ResetScope> scope = std::nullopt);
// The window's routed view, or the main configuration behind it.
std::shared_ptr<pet::ConfigView> reset_config_for(const ModernSettingsDialog& dialog,
                                                  ResetScope scope);

// The sidebar's reset commands; the first button.
QPushButton* create_reset_button(ModernSettingsDialog& dialog, QVBoxLayout& layout);

struct ResetConfirmBox {
    pet::dialogs::MessageBoxRequest request;
    int confirm_button = 0;
};
ResetConfirmBox build_reset_confirm_box(QWidget* parent, ResetScope scope);
bool confirm_reset(QWidget* parent, ResetScope scope);

// True only when the reset was stored; the window then closes.
bool on_reset_clicked(ModernSettingsDialog& dialog, std::optional<ResetScope> scope = std::nullopt);

// The system's autostart entry brought in line with `autostart_wanted` of
// `config`; without one, the window's (nothing on a per-pet page).
void sync_system_autostart(ModernSettingsDialog& dialog,
                           const std::shared_ptr<pet::ConfigView>& config = nullptr);

// Tells the pet process: every pet after a global reset, this pet's slot
// after a per-pet one.
void request_runtime_alignment(ModernSettingsDialog& dialog, ResetScope scope);

}  // namespace pet::settings
