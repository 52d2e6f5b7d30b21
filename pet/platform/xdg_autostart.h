// Desktop entries in the XDG autostart folder: where they live and how the
// command line is written so that a session manager starts exactly the
// program named, whatever its path holds.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pet::platform {

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is
// unset or empty. Read on every call.
std::filesystem::path xdg_autostart_dir();

// One argument of an `Exec=` value as the file holds it. The Desktop Entry
// rules are not the shell's: an argument with a reserved character goes in
// double quotes with `"`, `` ` ``, `$` and `\` escaped by a backslash, a
// literal `%` is doubled (it would start a field code), and the string
// escapes of the key file (`\\`, `\n`, `\t`, `\r`) are applied on top.
std::string desktop_exec_argument(std::string_view argument);

struct AutostartEntry {
    std::string name;
    // The program first, then its arguments.
    std::vector<std::string> command;
    std::string comment;
};

// The whole file: "[Desktop Entry]", Type, Name, Exec, Terminal,
// X-GNOME-Autostart-enabled and Comment, each line ended by a line break.
std::string autostart_entry_text(const AutostartEntry& entry);

// Creates the folder when missing and replaces `file` in one step, so a
// session that logs in meanwhile never reads half an entry. False on any
// system error.
bool write_autostart_entry(const std::filesystem::path& file, const AutostartEntry& entry);

}  // namespace pet::platform
