#include "pet/app/autostart.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "pet/platform/run_key_registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_data_dir.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;

// The Run key in memory; `readable` and `writable` fail it like a key the
// user may not open.
class MemoryRunKey final : public platform::RunKeyRegistry {
  public:
    std::map<std::string, std::string> values;
    bool readable = true;
    bool writable = true;

    std::optional<std::string> read_value(const std::string& name) override {
        if (!readable) {
            throw platform::RegistryError("denied");
        }
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    void write_value(const std::string& name, const std::string& command) override {
        if (!writable) {
            throw platform::RegistryError("denied");
        }
        values[name] = command;
    }
    void delete_value(const std::string& name) override {
        if (!writable) {
            throw platform::RegistryError("denied");
        }
        values.erase(name);
    }
};

struct WindowsAutostart {
    std::shared_ptr<MemoryRunKey> key = std::make_shared<MemoryRunKey>();
    std::set<fs::path> existing;
    Autostart make(const std::string& dir_name, const fs::path& program) {
        AutostartSetup setup;
        setup.system = AutostartSystem::Windows;
        setup.dir_name = dir_name;
        setup.program = program;
        setup.registry = key;
        setup.path_exists = [this](const fs::path& path) { return existing.contains(path); };
        return Autostart(std::move(setup));
    }
};

TEST(Autostart, LinuxEntryIsWrittenReadAndRemovedPerVariant) {
    testing::TempDataDir data;
    const fs::path xdg = data.root() / "xdg";
    const auto make = [&](const std::string& dir_name) {
        AutostartSetup setup;
        setup.system = AutostartSystem::Linux;
        setup.dir_name = dir_name;
        setup.program = "/opt/my pets/kyv-pet";
        setup.xdg_dir = [xdg] { return xdg / "autostart"; };
        return Autostart(std::move(setup));
    };
    Autostart shared = make("kyv-pet-standalone");
    Autostart webm = make("kyv-pet-standalone-webm");
    EXPECT_FALSE(shared.is_enabled());
    EXPECT_TRUE(shared.disable()) << "nothing to remove is fine";
    ASSERT_TRUE(shared.enable());
    ASSERT_TRUE(webm.set_enabled(true));
    EXPECT_EQ(shared.entry_file(), xdg / "autostart" / "com.tavenor.kyv-pet-standalone.desktop");
    EXPECT_EQ(webm.entry_file(),
              xdg / "autostart" / "com.tavenor.kyv-pet-standalone.kyv-pet-standalone-webm.desktop");
    EXPECT_EQ(testing::read_file(shared.entry_file()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=kyv-pet (kyv-pet-standalone)\n"
              "Exec=\"/opt/my pets/kyv-pet\" --slot 0\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n"
              "Comment=Desktop pet companion\n");
    EXPECT_TRUE(shared.set_enabled(false));
    EXPECT_FALSE(shared.is_enabled());
    EXPECT_TRUE(webm.is_enabled()) << "the other variant's entry stays";
    EXPECT_EQ(shared.cleanup_stale_entries(), 0);
}

TEST(Autostart, TheProgramsEntryGoesToTheConfigHomeOrDotConfig) {
    testing::TempDataDir data;
    testing::ScopedEnv home("HOME", data.root().string());
    testing::ScopedEnv config("XDG_CONFIG_HOME", "");
    const auto autostart = make_program_autostart();
    ASSERT_TRUE(autostart->enable());
    EXPECT_EQ(autostart->entry_file().parent_path(), data.root() / ".config" / "autostart");
    EXPECT_TRUE(autostart->is_enabled());
    // The two ports of the program answer from the same entry.
    AutostartPorts ports(autostart);
    pet::menu::AutostartPort& menu = ports;
    AutostartPort& shell = ports;
    EXPECT_TRUE(menu.is_enabled());
    EXPECT_TRUE(shell.write(false));
    EXPECT_FALSE(menu.is_enabled());
    EXPECT_FALSE(shell.entry_exists());
}

TEST(Autostart, WindowsRunValueTakesTheCurrentCommandForm) {
    WindowsAutostart windows;
    Autostart autostart = windows.make("kyv-pet-standalone-webm", "C:\\Pet Files\\kyv-pet.exe");
    EXPECT_FALSE(autostart.is_enabled());
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(windows.key->values.at("kyv-pet-standalone-webm"),
              run_key_command("C:\\Pet Files\\kyv-pet.exe"));
    EXPECT_TRUE(run_key_command_current("CMD /C START \"\" /D \"x\" \"y\" --slot 0"));

    // An entry of the older direct form is rewritten on the first look.
    windows.key->values["kyv-pet-standalone-webm"] = "\"C:\\old\\kyv-pet.exe\"";
    EXPECT_TRUE(autostart.is_enabled());
    EXPECT_TRUE(run_key_command_current(windows.key->values.at("kyv-pet-standalone-webm")));

    // A key that cannot be written keeps the old form and still answers.
    windows.key->values["kyv-pet-standalone-webm"] = "\"C:\\old\\kyv-pet.exe\"";
    windows.key->writable = false;
    EXPECT_TRUE(autostart.is_enabled());
    EXPECT_FALSE(autostart.enable());
    EXPECT_FALSE(autostart.disable());
    windows.key->readable = false;
    EXPECT_FALSE(autostart.is_enabled());
}

TEST(Autostart, WindowsCleanupRemovesEntriesThatPointNowhere) {
    WindowsAutostart windows;
    windows.existing = {"C:\\kept", "C:\\kept\\kyv-pet.exe"};
    auto& values = windows.key->values;
    values["kyv-pet-standalone"] = run_key_command("C:\\kept\\kyv-pet.exe");
    values["kyv-pet-standalone-gif"] = run_key_command("C:\\gone\\kyv-pet.exe");
    values["kyv-pet-standalone-webm"] = "";
    values["kyv-pet-standalone-gif-chat"] = "kyv-pet.exe --slot 0";  // nothing quoted
    values["someone-else"] = "\"C:\\gone\\other.exe\"";              // not ours
    Autostart autostart = windows.make("kyv-pet-standalone", "C:\\kept\\kyv-pet.exe");
    EXPECT_EQ(autostart.cleanup_stale_entries(), 2);
    EXPECT_EQ(values.size(), 3u);
    EXPECT_TRUE(values.contains("kyv-pet-standalone"));
    EXPECT_TRUE(values.contains("kyv-pet-standalone-gif-chat"));
    EXPECT_TRUE(values.contains("someone-else"));
    windows.key->readable = false;
    EXPECT_EQ(autostart.cleanup_stale_entries(), 0);
}

TEST(Autostart, MacLaunchAgentNamesTheProgramAndRunsAtLoad) {
    testing::TempDataDir data;
    AutostartSetup setup;
    setup.system = AutostartSystem::MacOS;
    setup.dir_name = "kyv-pet-standalone-gif";
    setup.program = "/Applications/Kyv & Pet.app/Contents/MacOS/kyv-pet";
    setup.home = data.root();
    Autostart autostart(std::move(setup));
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.entry_file(),
              data.root() / "Library" / "LaunchAgents" /
                  "com.tavenor.kyv-pet-standalone.kyv-pet-standalone-gif.plist");
    const std::string plist = testing::read_file(autostart.entry_file());
    for (const char* part :
         {"<key>Label</key>\n\t<string>com.tavenor.kyv-pet-standalone.kyv-pet-standalone-gif"
          "</string>",
          "<key>ProgramArguments</key>\n\t<array>\n\t\t<string>/Applications/Kyv &amp; "
          "Pet.app/Contents/MacOS/kyv-pet</string>\n\t\t<string>--slot</string>\n\t\t"
          "<string>0</string>\n\t</array>",
          "<key>RunAtLoad</key>\n\t<true/>"}) {
        EXPECT_NE(plist.find(part), std::string::npos) << part << "\n" << plist;
    }
    EXPECT_TRUE(autostart.is_enabled());
    EXPECT_TRUE(autostart.disable());
    EXPECT_FALSE(autostart.is_enabled());
}

TEST(Autostart, OtherSystemsHaveNoEntry) {
    AutostartSetup setup;
    setup.system = AutostartSystem::Other;
    setup.dir_name = "kyv-pet-standalone";
    Autostart autostart(std::move(setup));
    EXPECT_FALSE(autostart.enable());
    EXPECT_FALSE(autostart.is_enabled());
    EXPECT_TRUE(autostart.disable());
}

}  // namespace
}  // namespace pet::app
