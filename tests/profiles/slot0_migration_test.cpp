#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "pet/profiles/slot0_migration.h"
#include "pet/profiles/slot_key_sets.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/profiles/status_printing.h"
#include "tests/support/child_process.h"
#include "tests/support/slot_test_files.h"

namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using pet::testing::ChildProcess;
using pet::testing::get_json;
using pet::testing::put_json;
using pet::testing::put_text;
using pet::testing::read_file;

class Slot0MigrationTest : public pet::testing::SlotDirTest {
  protected:
    fs::path config() const { return dir_ / "config.json"; }
    fs::path profile() const { return dir_ / "config-slot-0.json"; }
    fs::path backup() const { return dir_ / "config.json.pre-slot0-migration.bak"; }

    // Every file of the directory with its contents and modification time.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot() const {
        std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename() != pet::LOCK_FILENAME) {
                files[entry.path().filename().string()] = {read_file(entry.path()),
                                                           fs::last_write_time(entry.path())};
            }
        }
        return files;
    }
};

const Json OLD_CONFIG = {{"version", 3},
                         {"on_top", true},
                         {"scale", 0.85},
                         {"rx", 0.3},
                         {"click_sound_path", "a.wav"},
                         {"user_customized", false}};

TEST_F(Slot0MigrationTest, CreatesOnceThenFindsNothingToDo) {
    put_json(config(), OLD_CONFIG);
    const std::string original = read_file(config());

    const auto first = pet::migrate_slot0_profile(dir_);
    ASSERT_EQ(first.status, pet::Slot0MigrationStatus::Created) << first.to_text();
    EXPECT_TRUE(first.ok());
    EXPECT_EQ(first.copied_keys, (std::vector<std::string>{"rx", "scale"}));
    EXPECT_EQ(read_file(backup()), original);
    EXPECT_EQ(get_json(config()), Json({{"version", 3}, {"on_top", true}}));

    const Json created = get_json(profile());
    EXPECT_EQ(created.size(), 35u);  // 33 per-pet keys, version, user_customized
    EXPECT_EQ(created["version"], 4);
    EXPECT_EQ(created["user_customized"], true);
    EXPECT_EQ(created["rx"], 0.3);
    EXPECT_EQ(created["facing"], "left");
    // Version 3 keeps its scale (only files older than 2 lose it).
    EXPECT_EQ(created["scale"], 0.85);
    EXPECT_EQ(created["click_sound_pack"]["kind"], "file");

    const auto files = snapshot();
    const auto second = pet::migrate_slot0_profile(dir_);
    EXPECT_EQ(second.status, pet::Slot0MigrationStatus::AlreadyExists) << second.to_text();
    EXPECT_EQ(snapshot(), files);  // no write at all: same contents, same times
}

TEST_F(Slot0MigrationTest, HandEditedKeysAreStrippedOnlyAfterARecoveryCopy) {
    put_json(config(), OLD_CONFIG);
    ASSERT_EQ(pet::migrate_slot0_profile(dir_).status, pet::Slot0MigrationStatus::Created);
    const std::string profile_text = read_file(profile());
    const std::string backup_text = read_file(backup());

    put_json(config(), Json{{"on_top", false}, {"scale", 1.5}, {"rx", 0.3}});
    const auto result = pet::migrate_slot0_profile(dir_);
    ASSERT_EQ(result.status, pet::Slot0MigrationStatus::AlreadyExists) << result.to_text();
    EXPECT_EQ(result.retained_keys, (std::vector<std::string>{"rx", "scale"}));
    ASSERT_TRUE(result.recovery_path.has_value());
    EXPECT_EQ(get_json(*result.recovery_path),
              Json({{"on_top", false}, {"scale", 1.5}, {"rx", 0.3}}));
    EXPECT_EQ(get_json(config()), Json({{"on_top", false}}));
    EXPECT_EQ(read_file(profile()), profile_text);
    EXPECT_EQ(read_file(backup()), backup_text);  // the first backup wins

    // Values equal to the canonical backup need no recovery copy.
    put_json(config(), Json{{"on_top", false}, {"scale", 0.85}});
    const auto same = pet::migrate_slot0_profile(dir_);
    EXPECT_EQ(same.status, pet::Slot0MigrationStatus::AlreadyExists);
    EXPECT_FALSE(same.recovery_path.has_value());
}

TEST_F(Slot0MigrationTest, RefusalsLeaveEveryFileAsItWas) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        pet::Slot0MigrationStatus status;
    };
    const std::vector<Case> cases = {
        {"backup lacks a key",
         [&] {
             put_json(backup(), Json{{"scale", 0.5}});
         },
         pet::Slot0MigrationStatus::BackupInvalid},
        {"backup not json", [&] { put_text(backup(), "{"); },
         pet::Slot0MigrationStatus::BackupInvalid},
        {"target corrupt", [&] { put_text(profile(), "{"); },
         pet::Slot0MigrationStatus::TargetCorrupt},
        {"target not an object", [&] { put_text(profile(), "[]"); },
         pet::Slot0MigrationStatus::TargetCorrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        put_json(config(), OLD_CONFIG);
        c.arrange();
        const auto files = snapshot();
        const auto result = pet::migrate_slot0_profile(dir_);
        EXPECT_EQ(result.status, c.status) << result.to_text();
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.slot_only_problem(), c.status == pet::Slot0MigrationStatus::TargetCorrupt);
        EXPECT_EQ(snapshot(), files);
    }
}

TEST_F(Slot0MigrationTest, SourceProblemsAndSlotSources) {
    EXPECT_EQ(pet::migrate_slot0_profile(dir_).status, pet::Slot0MigrationStatus::NoSource);
    put_json(config(), Json{{"on_top", true}});
    EXPECT_EQ(pet::migrate_slot0_profile(dir_).status, pet::Slot0MigrationStatus::NoSource);
    EXPECT_FALSE(fs::exists(profile()));
    put_text(config(), "\xff");
    EXPECT_EQ(pet::migrate_slot0_profile(dir_).status, pet::Slot0MigrationStatus::SourceCorrupt);

    for (int slot : {0, 3}) {
        put_json(pet::slot_profile_path(dir_, slot), Json{{"scale", 1.0}});
        const auto result = pet::migrate_slot0_profile(dir_, pet::slot_profile_path(dir_, slot));
        EXPECT_EQ(result.status, pet::Slot0MigrationStatus::RefusedSlotSource);
        EXPECT_EQ(get_json(pet::slot_profile_path(dir_, slot)), Json({{"scale", 1.0}}));
    }
}

// args: data dir, expected status. The file-size limit makes every copy of
// the configuration fail, as a full disk would.
PET_TEST_CHILD(slot0_migration_copy_fails) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    CHILD_CHECK(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    const auto result = pet::migrate_slot0_profile(args.at(0));
    CHILD_CHECK(pet::status_text(result.status) == args.at(1));
    return 0;
}

TEST_F(Slot0MigrationTest, NeverStripsTheSourceWithoutAVerifiedCopy) {
    const Json padded = {{"scale", 1.5}, {"padding", std::string(200, 'p')}};
    put_json(config(), padded);
    // No backup can be written: nothing else is.
    ASSERT_EQ(ChildProcess::start("slot0_migration_copy_fails", {dir_.string(), "backup-failed"})
                  .wait_for(20.0),
              0);
    EXPECT_EQ(get_json(config()), padded);
    EXPECT_FALSE(fs::exists(profile()));
    EXPECT_FALSE(fs::exists(backup()));

    // The profile exists and the backup holds other values: the recovery
    // copy cannot be written, so the source keeps its keys.
    put_json(backup(), Json{{"scale", 0.7}});
    put_json(profile(), Json{{"version", 4}});
    ASSERT_EQ(ChildProcess::start("slot0_migration_copy_fails", {dir_.string(), "backup-failed"})
                  .wait_for(20.0),
              0);
    EXPECT_EQ(get_json(config()), padded);
}

}  // namespace
