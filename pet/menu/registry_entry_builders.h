// The entries the action registry builds itself rather than through a
// leaf builder: plain commands of the host that run once the menu has
// closed, the two flag toggles, and the project's web pages.
#pragma once

#include <functional>
#include <string_view>

#include <QtCore/QString>

#include "pet/menu/menu_action_registry.h"

namespace pet::menu {

// Which host callback a command entry calls.
using HostCommand = std::function<void()> MenuHost::*;
using HostCommandWithHost = std::function<void(MenuHost&)> MenuHost::*;

// An entry `text` with the vector icon `icon` that calls the host's
// callback after the menu has closed; declines when the host lacks it.
MenuActionBuilder host_command_entry(QString text, QString icon, HostCommand command);
// The same for callbacks that are handed the host.
MenuActionBuilder host_command_entry(QString text, QString icon, HostCommandWithHost command);

// A plain, non-checkable entry whose text says what a click will do: the
// first label while the configuration key is on, the second while it is
// off (off when the host has no such key). The key only picks the text.
MenuActionBuilder flag_toggle_entry(std::string key, QString on_label, QString off_label,
                                    QString icon, HostCommand command);

// An entry that opens the address of a web_addresses field in the default
// browser after the menu has closed.
MenuActionBuilder web_page_entry(QString text, QString icon, std::string_view address_field);

}  // namespace pet::menu
