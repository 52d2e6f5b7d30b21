#include "pet/settings/reveal_settings_row.h"

#include "pet/settings/collapsible_group.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/settings_tab_container.h"

namespace pet::settings {

void reveal_settings_row(SettingRow* row, const QWidget* page) {
    if (row->reveal_fold) {
        row->reveal_fold();
    }
    for (QWidget* w = row->parentWidget(); w && w != page; w = w->parentWidget()) {
        if (auto* group = qobject_cast<CollapsibleGroup*>(w)) {
            group->set_expanded(true);
        } else if (auto* section = qobject_cast<SettingsSection*>(w);
                   section && section->advanced) {
            section->toggle->setChecked(true);
        } else if (auto* tabs = qobject_cast<SettingsTabContainer*>(w)) {
            tabs->activate_for_descendant(row);
            return;
        }
    }
}

}  // namespace pet::settings
