// Which configuration files speak for another installation of the pet.
#include "pet/agent_link/other_instances.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_data_dir.h"

namespace pet::agent_link {
namespace {

namespace fs = std::filesystem;

TEST(OtherInstances, TheFilesThatCountAndThoseThatDoNot) {
    const std::string claude_on = R"({"agent_link": {"claude": true, "kyv": false}})";
    struct Case {
        const char* label;
        fs::path file;  // below the data base folder
        std::string text;
        bool uses_claude;
    };
    const Case cases[] = {
        {"own file", "kyv-pet-standalone-x/config.json", claude_on, false},
        {"own slot profile", "kyv-pet-standalone-x/config-slot-3.json", claude_on, false},
        {"older separate instance", "kyv-pet-standalone-x/config-work.json", claude_on, true},
        {"sibling variant", "kyv-pet-standalone-y/config.json", claude_on, true},
        {"the shared folder", "kyv-pet-standalone/config.json", claude_on, true},
        {"sibling switched off", "kyv-pet-standalone-y/config.json",
         R"({"agent_link": {"claude": false}})", false},
        {"a truthy text", "kyv-pet-standalone-y/config.json",
         R"({"agent_link": {"claude": "yes"}})", true},
        {"link group not an object", "kyv-pet-standalone-y/config.json", R"({"agent_link": true})",
         false},
        {"broken file", "kyv-pet-standalone-y/config.json", "{", false},
        {"another program's folder", "other-app/config.json", claude_on, false},
        {"not a configuration name", "kyv-pet-standalone-y/state.json", claude_on, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pet::testing::TempDataDir data;
        const fs::path base = data.root() / "base";
        const fs::path own_dir = base / "kyv-pet-standalone-x";
        fs::create_directories(own_dir);
        data.write_file(fs::path("base") / c.file, c.text);
        EXPECT_EQ(other_instances_use_agent(own_dir, own_dir / "config.json", "claude"),
                  c.uses_claude);
        EXPECT_FALSE(other_instances_use_agent(own_dir, own_dir / "config.json", "kyv"));
    }
}

// An instance selected by its identity is itself not "another" one, while
// the main file of its folder is.
TEST(OtherInstances, AnInstancesOwnFileIsItsConfigurationFile) {
    pet::testing::TempDataDir data;
    const fs::path own_dir = data.root() / "kyv-pet-standalone";
    data.write_file("kyv-pet-standalone/config-work.json", R"({"agent_link": {"kyv": 1}})");
    EXPECT_FALSE(other_instances_use_agent(own_dir, own_dir / "config-work.json", "kyv"));
    data.write_file("kyv-pet-standalone/config.json", R"({"agent_link": {"kyv": 1}})");
    EXPECT_TRUE(other_instances_use_agent(own_dir, own_dir / "config-work.json", "kyv"));
}

}  // namespace
}  // namespace pet::agent_link
