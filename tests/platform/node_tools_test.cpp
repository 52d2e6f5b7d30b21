#include "pet/platform/node_tools.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_data_dir.h"

namespace pet::platform {
namespace {

namespace fs = std::filesystem;

// A home with nvm (two versions, and a second root named by NVM_DIR), fnm
// at its default place, Volta and pnpm, each holding a `node` or `kyv`.
class NodeHome : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = data_.root() / "home";
        for (const char* dir :
             {".nvm/versions/node/v18.20.0/bin", ".nvm/versions/node/v8.17.0/bin",
              "alt-nvm/versions/node/v20.1.0/bin",
              ".local/share/fnm/node-versions/v22.0.0/installation/bin", ".volta/bin",
              ".local/share/pnpm", "tools", "plain", "volta-home/bin", "pnpm-home"}) {
            fs::create_directories(home_ / dir);
        }
        tool(".nvm/versions/node/v18.20.0/bin/fake-node");
        tool(".nvm/versions/node/v8.17.0/bin/fake-node");
        tool("alt-nvm/versions/node/v20.1.0/bin/fake-node");
        tool(".volta/bin/kyv");
        tool("tools/kyv");
        // Not executable: never the answer of `which`.
        std::ofstream(home_ / "plain/kyv") << "";
    }

    void tool(const std::string& relative) {
        const fs::path path = home_ / relative;
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), 0755);
    }

    NodeEnvironment env(std::map<std::string, std::string> variables) const {
        return NodeEnvironment{std::move(variables), home_};
    }

    std::vector<std::string> entries(const std::string& path) const {
        std::vector<std::string> out;
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t end = std::min(path.find(':', start), path.size());
            std::string entry = path.substr(start, end - start);
            // Folders of the test machine itself are not this test's.
            if (entry.rfind(home_.string(), 0) == 0) {
                out.push_back("~" + entry.substr(home_.string().size()));
            } else if (entry.rfind("/bin", 0) == 0 || entry.rfind("/custom", 0) == 0) {
                out.push_back(entry);
            }
            start = end + 1;
        }
        return out;
    }

    testing::TempDataDir data_;
    fs::path home_;
};

TEST_F(NodeHome, TheSearchPathKeepsTheProcessEntriesFirstThenAddsEachManagerFolderOnce) {
    const std::string h = home_.string();
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a short PATH gets the default layouts",
         {{"PATH", "/bin"}},
         {"/bin", "~/.volta/bin", "~/.local/share/pnpm", "~/.nvm/versions/node/v18.20.0/bin",
          "~/.nvm/versions/node/v8.17.0/bin",
          "~/.local/share/fnm/node-versions/v22.0.0/installation/bin"}},
        {"the nvm choice in PATH stays first and is not repeated",
         {{"PATH", h + "/.nvm/versions/node/v8.17.0/bin:/bin:/bin"}},
         {"~/.nvm/versions/node/v8.17.0/bin", "/bin", "~/.volta/bin", "~/.local/share/pnpm",
          "~/.nvm/versions/node/v18.20.0/bin",
          "~/.local/share/fnm/node-versions/v22.0.0/installation/bin"}},
        {"NVM_DIR comes before the default nvm roots, a stale FNM_DIR keeps the default",
         {{"PATH", "/bin"}, {"NVM_DIR", h + "/alt-nvm"}, {"FNM_DIR", h + "/gone"}},
         {"/bin", "~/.volta/bin", "~/.local/share/pnpm", "~/alt-nvm/versions/node/v20.1.0/bin",
          "~/.nvm/versions/node/v18.20.0/bin", "~/.nvm/versions/node/v8.17.0/bin",
          "~/.local/share/fnm/node-versions/v22.0.0/installation/bin"}},
        {"Volta and pnpm homes add their folders, percent references expand",
         {{"PATH", "%TOOLS%:/bin"},
          {"TOOLS", h + "/tools"},
          {"VOLTA_HOME", h + "/volta-home"},
          {"PNPM_HOME", h + "/pnpm-home"}},
         {"~/tools", "/bin", "~/.volta/bin", "~/.local/share/pnpm",
          "~/.nvm/versions/node/v18.20.0/bin", "~/.nvm/versions/node/v8.17.0/bin",
          "~/.local/share/fnm/node-versions/v22.0.0/installation/bin", "~/volta-home/bin",
          "~/pnpm-home"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entries(augmented_path(env(c.variables))), c.expected);
    }
}

TEST_F(NodeHome, WhichFindsTheFirstExecutableOnTheAugmentedPath) {
    const std::string h = home_.string();
    EXPECT_EQ(which("fake-node", env({{"PATH", "/nowhere"}})),
              home_ / ".nvm/versions/node/v18.20.0/bin/fake-node");
    EXPECT_EQ(which("fake-node", env({{"PATH", h + "/alt-nvm/versions/node/v20.1.0/bin"}})),
              home_ / "alt-nvm/versions/node/v20.1.0/bin/fake-node");
    // The process's own folder wins over Volta's; a file without the
    // execute bit is passed over.
    EXPECT_EQ(which("kyv", env({{"PATH", h + "/tools"}, {"VOLTA_HOME", h + "/.volta"}})),
              home_ / "tools/kyv");
    EXPECT_EQ(which("kyv", env({{"PATH", h + "/plain"}})), home_ / ".volta/bin/kyv");
    EXPECT_EQ(which("fake-npx", env({{"PATH", "/nowhere"}})), std::nullopt);
    EXPECT_EQ(which("../tools/kyv", env({{"PATH", h + "/.volta"}})), std::nullopt);
}

TEST_F(NodeHome, GlobalPackageRootsAreTheExistingOnesInOrderWithoutRepeats) {
    for (const char* dir : {".nvm/versions/node/v18.20.0/lib/node_modules",
                            ".volta/tools/image/node/20.0.0/lib/node_modules",
                            ".local/share/fnm/node-versions/v22.0.0/installation/lib/node_modules",
                            ".bun/install/global/node_modules",
                            ".local/share/pnpm/global/5/node_modules", ".local/lib/node_modules"}) {
        fs::create_directories(home_ / dir);
    }
    std::vector<fs::path> mine;
    for (const fs::path& root :
         global_node_modules_roots(env({{"VOLTA_HOME", (home_ / "gone").string()}}))) {
        if (root.string().rfind(home_.string(), 0) == 0) {
            mine.push_back(fs::relative(root, home_));
        }
    }
    const std::vector<fs::path> expected = {
        ".local/lib/node_modules",  // static roots first
        ".bun/install/global/node_modules",
        ".nvm/versions/node/v18.20.0/lib/node_modules",
        ".volta/tools/image/node/20.0.0/lib/node_modules",
        ".local/share/fnm/node-versions/v22.0.0/installation/lib/node_modules",
        ".local/share/pnpm/global/5/node_modules"};
    EXPECT_EQ(mine, expected);
    // The static list names places whether or not they exist.
    const auto statics = static_node_modules_roots(env({}));
    EXPECT_EQ(statics.front(), fs::path("/usr/local/lib/node_modules"));
    EXPECT_EQ(statics.back(), home_ / ".bun/install/global/node_modules");
}

}  // namespace
}  // namespace pet::platform
