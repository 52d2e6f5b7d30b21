// The interaction domain: what a click on the pet does and what the pet
// says on its own, on tabs with the hotkeys. The controls are made with the
// window's other controls, from the stored values; the rows around them are
// made while the window assembles its domains, so they need no placement by
// key. Their keys still name them for search, marks and visibility.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <string_view>
#include <vector>

#include "pet/settings/setting_row.h"

namespace pet::settings {

class ModernSettingsDialog;
class SettingsTabContainer;

struct InteractionTab {
    const char* key;
    const char* label;
};
// In this order; 天气 and 趣味 only while their feature runs.
inline constexpr InteractionTab INTERACTION_TABS[] = {
    {"click", "点击与音效"}, {"self_talk", "自言自语"}, {"weather", "天气"},
    {"divination", "趣味"},  {"hotkeys", "快捷键"},
};

using FeatureActive = std::function<bool(std::string_view feature)>;

// The click, self-talk and hotkey controls, children of the window.
void create_interaction_controls(ModernSettingsDialog& dialog);

std::vector<SettingRow*> build_click_rows(ModernSettingsDialog& dialog,
                                          const FeatureActive& feature, QWidget* parent);
std::vector<SettingRow*> build_self_talk_rows(ModernSettingsDialog& dialog, QWidget* parent);

struct InteractionSection {
    QString title;
    std::vector<SettingRow*> rows;
};
// A tab page: its sections stacked, then a stretch.
QWidget* interaction_page(QWidget* parent, const std::vector<InteractionSection>& sections);

SettingsTabContainer* build_interaction_domain(ModernSettingsDialog& dialog,
                                               const FeatureActive& feature, QWidget* parent);

// Connects the switches to the rows they show, the click-sound switch to
// the configuration, "试听" and the bindings button.
void wire_interaction(ModernSettingsDialog& dialog);
void apply_interaction_dependencies(ModernSettingsDialog& dialog);

// Sets the pet's click sound at once, without the window's save; switched
// on, the stored pack's sounds are made ready for the next click.
void apply_click_sound_enabled_now(ModernSettingsDialog& dialog, bool on);
// Plays one sound of the picked pack at the volume box's level.
bool preview_click_sound(ModernSettingsDialog& dialog);

}  // namespace pet::settings
