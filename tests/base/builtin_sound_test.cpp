#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "pet/base/program_assets.h"
#include "tests/support/temp_data_dir.h"

namespace pet {
namespace {

namespace fs = std::filesystem;

// The shipped sounds are found from the tests' build tree, as the program
// finds them from its own.
TEST(BuiltinSound, TheShippedIdsNameTheirFiles) {
    const struct {
        const char* id;
        const char* file;
    } cases[] = {
        {"builtin:agent-start", "sounds/agent/start.wav"},
        {"builtin:agent-done", "sounds/agent/done.wav"},
        {"builtin:agent-error", "sounds/agent/error.wav"},
        {"builtin:default", "sounds/click.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto path = resolve_builtin_sound(c.id);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, program_assets_dir() / c.file);
        EXPECT_TRUE(fs::is_regular_file(*path));
    }
    for (const char* unknown : {"", "builtin:", "builtin:agent-stop", "agent-done",
                                "builtin:agent-done ", "BUILTIN:default"}) {
        EXPECT_FALSE(resolve_builtin_sound(unknown).has_value()) << unknown;
    }
}

TEST(BuiltinSound, AMissingFileGivesNothing) {
    const pet::testing::TempDataDir data;
    const fs::path assets = data.root() / "assets";
    fs::create_directories(assets / "sounds" / "agent");
    std::ofstream(assets / "sounds" / "agent" / "done.wav") << "RIFF";
    fs::create_directories(assets / "sounds" / "agent" / "error.wav");
    EXPECT_EQ(builtin_sound_in(assets, "builtin:agent-done"),
              assets / "sounds" / "agent" / "done.wav");
    EXPECT_FALSE(builtin_sound_in(assets, "builtin:agent-start").has_value());
    // A folder where the file should be is no sound.
    EXPECT_FALSE(builtin_sound_in(assets, "builtin:agent-error").has_value());
}

}  // namespace
}  // namespace pet
