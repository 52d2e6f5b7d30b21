#include "pet/platform/xdg_autostart.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace pet::platform {
namespace fs = std::filesystem;

namespace {

// Characters that make the Desktop Entry rules ask for a quoted argument.
constexpr std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#()`";

std::string key_file_escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

fs::path xdg_autostart_dir() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    if (config_home != nullptr && *config_home != '\0') {
        return fs::path(config_home) / "autostart";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "") / ".config" / "autostart";
}

std::string desktop_exec_argument(std::string_view argument) {
    std::string quoted;
    const bool needs_quotes =
        argument.empty() || argument.find_first_of(RESERVED) != std::string_view::npos;
    if (needs_quotes) {
        quoted += '"';
    }
    for (const char c : argument) {
        if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%') {
            quoted += '%';
        }
    }
    if (needs_quotes) {
        quoted += '"';
    }
    return key_file_escaped(quoted);
}

std::string autostart_entry_text(const AutostartEntry& entry) {
    std::string exec;
    for (const std::string& argument : entry.command) {
        if (!exec.empty()) {
            exec += ' ';
        }
        exec += desktop_exec_argument(argument);
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           key_file_escaped(entry.name) + "\nExec=" + exec +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n"
           "Comment=" +
           key_file_escaped(entry.comment) + "\n";
}

bool write_autostart_entry(const fs::path& file, const AutostartEntry& entry) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) {
        return false;
    }
    const fs::path temporary =
        file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << autostart_entry_text(entry);
        out.close();
        if (!out) {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, file, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return fs::is_regular_file(file, error);
}

}  // namespace pet::platform
