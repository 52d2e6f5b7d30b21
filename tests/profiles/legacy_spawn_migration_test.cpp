#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "pet/profiles/legacy_spawn_migration.h"
#include "tests/support/slot_test_files.h"

namespace {

namespace fs = std::filesystem;
using pet::testing::put_text;
using pet::testing::read_file;

class LegacySpawnMigration : public pet::testing::SlotDirTest {
  protected:
    void put_unit(const std::string& name, const std::string& text, int age_seconds,
                  bool with_sessions) {
        put_text(dir_ / ("config-" + name + ".json"), text);
        fs::last_write_time(dir_ / ("config-" + name + ".json"),
                            fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
        if (with_sessions) {
            put_text(dir_ / ("sessions-" + name) / "chat.json", name);
        }
    }
    bool done() const { return fs::exists(dir_ / pet::MIGRATION_DONE_MARKER); }
};

TEST_F(LegacySpawnMigration, MovesUnitsOldestFirstIntoFreeSlots) {
    put_text(dir_ / "config-slot-1.json", "{}");
    put_unit("spawn2", R"({"n": 2})", 10, false);
    put_unit("spawn", R"({"n": 1})", 100, true);
    put_unit("spawn-bad", "{not json", 50, true);

    EXPECT_TRUE(
        pet::migrate_legacy_spawns(dir_, pet::rename_move, [](long long) { return false; }));
    EXPECT_EQ(read_file(dir_ / "config-slot-2.json"), R"({"n": 1})");
    EXPECT_EQ(read_file(dir_ / "sessions-slot-2" / "chat.json"), "spawn");
    EXPECT_EQ(read_file(dir_ / "config-slot-3.json"), R"({"n": 2})");
    EXPECT_FALSE(fs::exists(dir_ / "sessions-slot-3"));
    // The invalid unit stays where it was, whole.
    EXPECT_EQ(read_file(dir_ / "config-spawn-bad.json"), "{not json");
    EXPECT_TRUE(fs::exists(dir_ / "sessions-spawn-bad" / "chat.json"));
    EXPECT_FALSE(fs::exists(dir_ / "config-spawn.json"));
    EXPECT_FALSE(fs::exists(dir_ / pet::MIGRATION_STAGING_DIR));
    EXPECT_EQ(read_file(dir_ / pet::MIGRATION_DONE_MARKER), "done\n");

    // Done means done: a new legacy file is not touched.
    put_unit("spawn3", "{}", 1, false);
    EXPECT_TRUE(pet::migrate_legacy_spawns(dir_));
    EXPECT_TRUE(fs::exists(dir_ / "config-spawn3.json"));
}

TEST_F(LegacySpawnMigration, WaitsWhileAnAnnouncedPetIsAlive) {
    put_unit("spawn", "{}", 1, false);
    put_text(dir_ / "runtime-77.json", R"({"pid": 77, "x": 0, "y": 0, "w": 1, "h": 1})");
    put_text(dir_ / "pet-runtime-v2-78-slot-0.json", "{");
    const auto only_77 = [](long long pid) { return pid == 77; };
    EXPECT_FALSE(pet::migrate_legacy_spawns(dir_, pet::rename_move, only_77));
    EXPECT_TRUE(fs::exists(dir_ / "config-spawn.json"));
    EXPECT_FALSE(done());
    EXPECT_TRUE(
        pet::migrate_legacy_spawns(dir_, pet::rename_move, [](long long) { return false; }));
    EXPECT_TRUE(fs::exists(dir_ / "config-slot-1.json"));
}

TEST_F(LegacySpawnMigration, AFailedUnitIsRolledBackWhole) {
    put_unit("spawn", R"({"n": 1})", 1, true);
    // The folder's move to its target fails once, after the file has arrived.
    int failures = 1;
    const pet::MoveFunction flaky = [&](const fs::path& from, const fs::path& to) {
        if (to == dir_ / "sessions-slot-1" && failures-- > 0) {
            throw fs::filesystem_error("rename", from, to,
                                       std::make_error_code(std::errc::io_error));
        }
        pet::rename_move(from, to);
    };
    const auto none_alive = [](long long) { return false; };
    EXPECT_FALSE(pet::migrate_legacy_spawns(dir_, flaky, none_alive));
    EXPECT_EQ(read_file(dir_ / "config-spawn.json"), R"({"n": 1})");
    EXPECT_EQ(read_file(dir_ / "sessions-spawn" / "chat.json"), "spawn");
    EXPECT_FALSE(fs::exists(dir_ / "config-slot-1.json"));
    EXPECT_FALSE(fs::exists(dir_ / pet::MIGRATION_STAGING_DIR));
    EXPECT_FALSE(done());

    EXPECT_TRUE(pet::migrate_legacy_spawns(dir_, flaky, none_alive));
    EXPECT_TRUE(fs::exists(dir_ / "sessions-slot-1" / "chat.json"));
}

TEST_F(LegacySpawnMigration, StagingLeftByACrashIsRecoveredFirst) {
    const fs::path staging = dir_ / pet::MIGRATION_STAGING_DIR;
    put_text(staging / "config-slot-4.json", "staged");
    EXPECT_TRUE(pet::migrate_legacy_spawns(dir_));
    EXPECT_EQ(read_file(dir_ / "config-slot-4.json"), "staged");
    EXPECT_FALSE(fs::exists(staging));

    fs::remove(dir_ / pet::MIGRATION_DONE_MARKER);
    put_text(staging / "config-slot-4.json", "second");
    EXPECT_FALSE(pet::migrate_legacy_spawns(dir_));
    EXPECT_EQ(read_file(staging / "config-slot-4.json"), "second");
    EXPECT_EQ(read_file(dir_ / "config-slot-4.json"), "staged");
}

// A unit whose rollback fails keeps its files in staging instead of losing
// them; the next start's recovery puts them in place.
TEST_F(LegacySpawnMigration, FilesStuckInStagingAreNeverDeleted) {
    put_unit("spawn", R"({"n": 1})", 1, false);
    const pet::MoveFunction stuck = [](const fs::path& from, const fs::path& to) {
        if (from.parent_path().filename() == pet::MIGRATION_STAGING_DIR) {
            throw fs::filesystem_error("rename", from, to,
                                       std::make_error_code(std::errc::io_error));
        }
        pet::rename_move(from, to);
    };
    EXPECT_FALSE(pet::migrate_legacy_spawns(dir_, stuck, [](long long) { return false; }));
    EXPECT_EQ(read_file(dir_ / pet::MIGRATION_STAGING_DIR / "config-slot-1.json"), R"({"n": 1})");

    EXPECT_TRUE(pet::migrate_legacy_spawns(dir_));
    EXPECT_EQ(read_file(dir_ / "config-slot-1.json"), R"({"n": 1})");
}

}  // namespace
