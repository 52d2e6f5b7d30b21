#include "pet/app/autostart.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <unistd.h>

#include "pet/base/data_dir.h"
#include "pet/base/logging.h"
#include "pet/platform/process_liveness.h"
#include "pet/platform/run_key_registry.h"
#include "pet/platform/xdg_autostart.h"

namespace pet::app {
namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string xml_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool write_file(const fs::path& file, const std::string& text) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) {
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return bool(out) && fs::exists(file, error);
}

bool remove_file(const fs::path& file) {
    std::error_code error;
    fs::remove(file, error);
    return !error;
}

}  // namespace

AutostartSystem current_autostart_system() {
#if defined(_WIN32)
    return AutostartSystem::Windows;
#elif defined(__APPLE__)
    return AutostartSystem::MacOS;
#elif defined(__linux__)
    return AutostartSystem::Linux;
#else
    return AutostartSystem::Other;
#endif
}

std::string autostart_label(std::string_view dir_name) {
    if (dir_name == SHARED_APP_DIR_NAME) {
        return PLIST_BASE_LABEL;
    }
    return std::string(PLIST_BASE_LABEL) + "." + std::string(dir_name);
}

std::string run_key_command(const fs::path& program) {
    return "cmd /c start \"\" /D \"" + program.parent_path().string() + "\" \"" + program.string() +
           "\" --slot 0";
}

bool run_key_command_current(std::string_view command) {
    return lower(command).find("cmd /c start") != std::string::npos;
}

bool run_key_command_alive(std::string_view command,
                           const std::function<bool(const fs::path&)>& exists) {
    if (command.empty()) {
        return false;
    }
    std::size_t at = 0;
    while (true) {
        const std::size_t open = command.find('"', at);
        if (open == std::string_view::npos) {
            return true;
        }
        const std::size_t close = command.find('"', open + 1);
        if (close == std::string_view::npos) {
            return true;
        }
        const std::string_view part = command.substr(open + 1, close - open - 1);
        if (!blank(part) && !exists(fs::path(std::string(part)))) {
            return false;
        }
        at = close + 1;
    }
}

std::string launch_agent_plist(std::string_view label, const fs::path& program) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           "<dict>\n"
           "\t<key>Label</key>\n"
           "\t<string>" +
           xml_escaped(label) +
           "</string>\n"
           "\t<key>ProgramArguments</key>\n"
           "\t<array>\n"
           "\t\t<string>" +
           xml_escaped(program.string()) +
           "</string>\n"
           "\t\t<string>--slot</string>\n"
           "\t\t<string>0</string>\n"
           "\t</array>\n"
           "\t<key>RunAtLoad</key>\n"
           "\t<true/>\n"
           "</dict>\n"
           "</plist>\n";
}

Autostart::Autostart(AutostartSetup setup)
    : setup_(std::move(setup)), label_(autostart_label(setup_.dir_name)) {
    if (!setup_.path_exists) {
        setup_.path_exists = [](const fs::path& path) {
            std::error_code error;
            return fs::exists(path, error);
        };
    }
    if (!setup_.xdg_dir) {
        setup_.xdg_dir = platform::xdg_autostart_dir;
    }
    if (!setup_.registry) {
        setup_.registry = platform::system_run_key_registry();
    }
}

fs::path Autostart::entry_file() const {
    switch (setup_.system) {
        case AutostartSystem::MacOS:
            return setup_.home / "Library" / "LaunchAgents" / (label_ + ".plist");
        case AutostartSystem::Linux:
            return setup_.xdg_dir() / (label_ + ".desktop");
        case AutostartSystem::Windows:
        case AutostartSystem::Other:
            break;
    }
    return {};
}

bool Autostart::is_enabled() {
    switch (setup_.system) {
        case AutostartSystem::Windows:
            try {
                const auto command = setup_.registry->read_value(setup_.dir_name);
                if (!command) {
                    return false;
                }
                if (!run_key_command_current(*command)) {
                    try {
                        setup_.registry->write_value(setup_.dir_name,
                                                     run_key_command(setup_.program));
                    } catch (const platform::RegistryError&) {
                        // The old entry still starts the pet.
                    }
                }
                return true;
            } catch (const platform::RegistryError&) {
                return false;
            }
        case AutostartSystem::MacOS:
        case AutostartSystem::Linux: {
            std::error_code error;
            return fs::exists(entry_file(), error);
        }
        case AutostartSystem::Other:
            break;
    }
    return false;
}

bool Autostart::enable() {
    switch (setup_.system) {
        case AutostartSystem::Windows:
            try {
                setup_.registry->write_value(setup_.dir_name, run_key_command(setup_.program));
                const auto back = setup_.registry->read_value(setup_.dir_name);
                return back && !back->empty();
            } catch (const platform::RegistryError&) {
                return false;
            }
        case AutostartSystem::MacOS:
            return write_file(entry_file(), launch_agent_plist(label_, setup_.program));
        case AutostartSystem::Linux:
            return platform::write_autostart_entry(entry_file(),
                                                   {"kyv-pet (" + setup_.dir_name + ")",
                                                    {setup_.program.string(), "--slot", "0"},
                                                    "Desktop pet companion"});
        case AutostartSystem::Other:
            break;
    }
    return false;
}

bool Autostart::disable() {
    switch (setup_.system) {
        case AutostartSystem::Windows:
            try {
                setup_.registry->delete_value(setup_.dir_name);
                return true;
            } catch (const platform::RegistryError&) {
                return false;
            }
        case AutostartSystem::MacOS:
        case AutostartSystem::Linux:
            return remove_file(entry_file());
        case AutostartSystem::Other:
            break;
    }
    return true;
}

int Autostart::cleanup_stale_entries() {
    if (setup_.system != AutostartSystem::Windows) {
        return 0;
    }
    int removed = 0;
    try {
        for (const char* name : KNOWN_VALUE_NAMES) {
            const auto command = setup_.registry->read_value(name);
            if (!command || run_key_command_alive(*command, setup_.path_exists)) {
                continue;
            }
            setup_.registry->delete_value(name);
            ++removed;
        }
    } catch (const platform::RegistryError& error) {
        log::debug(std::string("清理失效开机自启项中断: ") + error.what());
    }
    return removed;
}

std::shared_ptr<Autostart> make_program_autostart() {
    AutostartSetup setup;
    setup.dir_name = app_folder_name();
    // Also without an application object: the uninstall cleanup has none.
    setup.program = platform::process_program(::getpid()).value_or(fs::path());
    const char* home = std::getenv("HOME");
    setup.home = fs::path(home != nullptr ? home : "");
    return std::make_shared<Autostart>(std::move(setup));
}

}  // namespace pet::app
