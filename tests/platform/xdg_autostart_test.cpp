#include "pet/platform/xdg_autostart.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_data_dir.h"

namespace pet::platform {
namespace {

namespace fs = std::filesystem;

// The Exec value as a desktop reads it, straight from the Desktop Entry
// rules: the key file's string escapes first, then the quoting into
// arguments, then "%%" as a literal "%". Nothing here shares code with the
// writer.
std::optional<std::vector<std::string>> parse_exec(const std::string& file_value) {
    std::string value;
    for (std::size_t i = 0; i < file_value.size(); ++i) {
        if (file_value[i] != '\\' || i + 1 == file_value.size()) {
            value += file_value[i];
            continue;
        }
        const char next = file_value[++i];
        switch (next) {
            case 's':
                value += ' ';
                break;
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            case 'r':
                value += '\r';
                break;
            case '\\':
                value += '\\';
                break;
            default:
                return std::nullopt;  // not a string escape of a key file
        }
    }
    std::vector<std::string> arguments;
    std::string current;
    bool in_argument = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ' ') {
            if (in_argument) {
                arguments.push_back(current);
                current.clear();
                in_argument = false;
            }
            continue;
        }
        in_argument = true;
        if (c == '"') {
            for (++i;; ++i) {
                if (i == value.size()) {
                    return std::nullopt;  // unbalanced
                }
                if (value[i] == '"') {
                    break;
                }
                if (value[i] == '\\') {
                    if (i + 1 == value.size() ||
                        std::string("\"`$\\").find(value[i + 1]) == std::string::npos) {
                        return std::nullopt;
                    }
                    ++i;
                }
                current += value[i];
            }
            continue;
        }
        if (std::string("\t\n\"'\\><~|&;$*?#()`").find(c) != std::string::npos) {
            return std::nullopt;  // reserved outside quotes
        }
        current += c;
    }
    if (in_argument) {
        arguments.push_back(current);
    }
    for (std::string& argument : arguments) {
        std::string plain;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            if (argument[i] == '%') {
                if (i + 1 == argument.size() || argument[i + 1] != '%') {
                    return std::nullopt;  // a field code this entry never uses
                }
                ++i;
            }
            plain += argument[i];
        }
        argument = plain;
    }
    return arguments;
}

std::string exec_value(const std::string& entry_text) {
    std::istringstream lines(entry_text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("Exec=")) {
            return line.substr(5);
        }
    }
    return {};
}

TEST(XdgAutostart, TheExecLineGivesBackEveryProgramPath) {
    const std::vector<std::string> paths = {
        "/opt/kyv-pet/kyv-pet",
        "/opt/my pets/kyv-pet",
        "/home/u/a \"quoted\" 100% dir/kyv-pet",
        "/home/u/back\\slash/$HOME/`x`/kyv-pet",
        "/home/u/it's/~/a;b&c|d/kyv-pet",
        "/home/u/宠物 文件夹/kyv-pet",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string text = autostart_entry_text({"kyv-pet (x)", {path, "--slot", "0"}, "c"});
        const std::string exec = exec_value(text);
        EXPECT_TRUE(exec.ends_with(" --slot 0")) << exec;
        const auto parsed = parse_exec(exec);
        ASSERT_TRUE(parsed.has_value()) << exec;
        EXPECT_EQ(*parsed, (std::vector<std::string>{path, "--slot", "0"})) << exec;
    }
    // A plain path stays as it is.
    EXPECT_EQ(desktop_exec_argument("/opt/kyv-pet/kyv-pet"), "/opt/kyv-pet/kyv-pet");
}

TEST(XdgAutostart, TheEntryHasItsLinesInOrder) {
    EXPECT_EQ(autostart_entry_text({"kyv-pet (kyv-pet-standalone)",
                                    {"/opt/kyv-pet/kyv-pet", "--slot", "0"},
                                    "Desktop pet companion"}),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=kyv-pet (kyv-pet-standalone)\n"
              "Exec=/opt/kyv-pet/kyv-pet --slot 0\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n"
              "Comment=Desktop pet companion\n");
}

TEST(XdgAutostart, TheFolderFollowsXdgConfigHome) {
    testing::TempDataDir data;
    testing::ScopedEnv home("HOME", data.root().string());
    {
        testing::ScopedEnv config("XDG_CONFIG_HOME", (data.root() / "xdg").string());
        EXPECT_EQ(xdg_autostart_dir(), data.root() / "xdg" / "autostart");
    }
    for (const std::optional<std::string>& unset :
         {std::optional<std::string>(""), std::optional<std::string>()}) {
        testing::ScopedEnv config("XDG_CONFIG_HOME", unset);
        EXPECT_EQ(xdg_autostart_dir(), data.root() / ".config" / "autostart");
    }
}

// A desktop's own launcher starts the program the entry names, from a
// folder with a blank and a double quote in its name. (GLib looks for the
// program file before it turns "%%" back into "%", so a "%" in the path is
// left to the parser above.)
TEST(XdgAutostart, GioLaunchStartsTheProgramOfTheEntry) {
    if (std::system("command -v gio >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "gio is not installed (scripts/install_deps.sh installs it)";
    }
    testing::TempDataDir data;
    const fs::path folder = data.root() / "my \"pet\" folder";
    fs::create_directories(folder);
    const fs::path program = folder / "kyv pet";
    const fs::path out = data.root() / "started.txt";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << out.string() << ".part'\n"
               << "mv '" << out.string() << ".part' '" << out.string() << "'\n";
    }
    ::chmod(program.c_str(), 0755);
    const fs::path entry = data.root() / "autostart" / "kyv.desktop";
    ASSERT_TRUE(write_autostart_entry(
        entry, {"kyv-pet (x)", {program.string(), "--slot", "0"}, "Desktop pet companion"}));
    const std::string command = "gio launch '" + entry.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << testing::read_file(entry);
    // The launcher returns once the child is spawned; the script writes
    // its file in one rename.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(testing::read_file(out), program.string() + "\n--slot\n0\n");
}

TEST(XdgAutostart, WritingReplacesTheEntryAndFailsWithoutAFolder) {
    testing::TempDataDir data;
    const fs::path entry = data.root() / "autostart" / "e.desktop";
    ASSERT_TRUE(write_autostart_entry(entry, {"a", {"/bin/a"}, "c"}));
    ASSERT_TRUE(write_autostart_entry(entry, {"b", {"/bin/b"}, "c"}));
    EXPECT_NE(testing::read_file(entry).find("Exec=/bin/b\n"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), {}), 1);
    // A file where the folder should be.
    data.write_file("blocked", "x");
    EXPECT_FALSE(write_autostart_entry(data.root() / "blocked" / "e.desktop", {"a", {"/a"}, "c"}));
}

}  // namespace
}  // namespace pet::platform
