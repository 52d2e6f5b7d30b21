// The Menu Action Model: what each of the 50 context-menu action ids means.
// The layout document only places ids; here every id has one row with its
// label, its default icon, its builder, the rule that decides whether a
// host can show it at all (unavailable entries leave the tree) and the rule
// that greys it (disabled entries keep their place with a tooltip that
// says why).
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QString>
#include <QtGui/QIcon>

#include "pet/base/json_dialect.h"

class QMenu;
class QObject;
class QWidget;

namespace pet::menu {

using pet::json::Json;
class MenuHost;

// Adds one entry to `menu` and returns what it created (an action, a
// widget action or a submenu), or null when it declines.
using MenuActionBuilder = std::function<QObject*(QMenu* menu, MenuHost& host)>;
using MenuHostRule = std::function<bool(MenuHost& host)>;

inline constexpr char DEFAULT_DISABLED_REASON[] = "当前功能未启用";
inline constexpr char UNKNOWN_ACTION_REASON[] = "当前不可用";

struct MenuActionSpec {
    std::string id;
    // Empty for entries that say their own text; the id names them.
    QString label;
    // The default vector icon.
    QString icon;
    MenuActionBuilder build;
    MenuHostRule available;  // empty: always
    MenuHostRule enabled;    // empty: always
    QString disabled_reason = QString::fromUtf8(DEFAULT_DISABLED_REASON);
};

using ActionIdSet = std::set<std::string>;

// The music group's submenu node: not an action, but named like one.
inline constexpr char MUSIC_GROUP_NODE[] = "music";

// The menu-wide names and default icons of ids (and of the music group's
// submenu node), taken from the rows.
const std::map<std::string, QString>& action_labels();
const std::map<std::string, QString>& action_icons();

struct IconChoice {
    const char* label;
    const char* value;
};
// What the layout editor offers for a node's icon, in its order. "default"
// is never stored (it removes the node's icon field); "none" means no icon.
extern const std::array<IconChoice, 21> CUSTOM_ICON_CHOICES;

class MenuActionRegistry {
  public:
    MenuActionRegistry();
    MenuActionRegistry(const MenuActionRegistry&) = delete;
    MenuActionRegistry& operator=(const MenuActionRegistry&) = delete;

    const ActionIdSet& ids() const { return ids_; }
    // Shown by this host and not switched off with their feature module.
    ActionIdSet available_ids(MenuHost& host) const;
    // Available to this host and usable right now; the module gate is the
    // resolver's business.
    ActionIdSet enabled_ids(MenuHost& host) const;

    QString disabled_reason(const std::string& id) const;
    QString default_icon(const std::string& id) const;
    QString label(const std::string& id) const;
    // `override` is the node's icon value: a file-icon mapping, "none", a
    // name, or null when the node has none.
    QIcon icon(QWidget* widget, const std::string& id, const Json& override) const;

    // Renders resolved layout nodes into `menu`; without an enabled set the
    // host's enabled ids are used.
    void populate(QMenu* menu, MenuHost& host, const Json& nodes,
                  const std::optional<ActionIdSet>& enabled_actions = std::nullopt) const;

  private:
    void populate_level(QMenu* menu, MenuHost& host, const Json& nodes,
                        const ActionIdSet& enabled) const;
    void render_action(QMenu* menu, MenuHost& host, const Json& node,
                       const ActionIdSet& enabled) const;

    std::map<std::string, MenuActionSpec> specs_;
    ActionIdSet ids_;
};

// The registry of the process (MENU_ACTIONS), made on first use.
const MenuActionRegistry& menu_actions();

// The 50 rows, in the order the table reads.
const std::vector<MenuActionSpec>& menu_action_rows();

}  // namespace pet::menu
