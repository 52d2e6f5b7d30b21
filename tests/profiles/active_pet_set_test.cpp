#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/profiles/active_pet_set.h"
#include "tests/profiles/status_printing.h"
#include "tests/support/slot_test_files.h"

namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using pet::testing::get_json;
using pet::testing::put_json;
using pet::testing::put_text;
using pet::testing::read_file;

class ActivePetSet : public pet::testing::SlotDirTest {
  protected:
    fs::path path() const { return pet::active_set_path(dir_); }
    fs::path v1_backup() const { return dir_ / "overlay-active-pets.json.v1.bak"; }
};

TEST(ActiveSlots, NormalisationKeepsFirstValidOccurrences) {
    struct Case {
        Json entries;
        std::vector<int> slot_list;
        std::vector<Json> dropped;
    };
    const std::vector<Case> cases = {
        {{5, "7", 7, -1, 300, true, nullptr, 2.9}, {5, 7, 2}, {-1, 300, true, nullptr}},
        {{" 12 ", "+3", "1.5", "x", Json::array(), Json::object()},
         {12, 3},
         {"1.5", "x", Json::array(), Json::object()}},
        {{128, 129, -0.5, 0, "99999999999999999999"}, {128, 0}, {129, "99999999999999999999"}},
        {{pet::json::make_big_integer("123456789012345678901234567890")},
         {},
         {pet::json::make_big_integer("123456789012345678901234567890")}},
        {{3, 0, 3}, {3, 0}, {}},
        {"not a list", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pet::json::dump_compact(c.entries));
        const auto normalized = pet::normalize_slots(c.entries);
        EXPECT_EQ(normalized.slot_list, c.slot_list);
        EXPECT_EQ(normalized.dropped, c.dropped);
    }
}

TEST(ActiveSlots, AllocationTakesTheSmallestFreeSlot) {
    EXPECT_EQ(pet::allocate_slot({0, 1, 2}), 3);
    EXPECT_EQ(pet::allocate_slot({1, 2}), 0);
    EXPECT_EQ(pet::allocate_slot({0, 500, -3}), 1);
    std::vector<int> all;
    for (int slot = 0; slot <= 128; ++slot) {
        all.push_back(slot);
    }
    try {
        pet::allocate_slot(all);
        FAIL() << "allocation succeeded with every slot active";
    } catch (const pet::CapacityFullError& error) {
        EXPECT_STREQ(error.what(), "overlay: 身份空间已满（0..128 共 129 个身份全部活跃）");
    }
    EXPECT_THROW(pet::allocate_slot({0, 1, 2}, 2), pet::CapacityFullError);
}

TEST_F(ActivePetSet, LoadNeverTakesAnUntrustedFileForANewInstall) {
    const auto fresh = pet::load_active_set(dir_);
    EXPECT_EQ(fresh.slot_list, std::vector<int>{0});
    EXPECT_EQ(fresh.status, pet::ActiveSetStatus::Missing);
    EXPECT_FALSE(fs::exists(path()));

    struct Case {
        std::string text;
        std::vector<int> slot_list;
        pet::ActiveSetStatus status;
    };
    const std::vector<Case> cases = {
        {R"({"version": 2, "slots": [5, "7", 7, -1, 300, true, null, 2.9]})",
         {5, 7, 2},
         pet::ActiveSetStatus::Ok},
        {R"({"version": 2, "slots": []})", {}, pet::ActiveSetStatus::Ok},
        {R"({"version": 1, "slots": []})", {0}, pet::ActiveSetStatus::MigratedV1},
        {R"({"version": 1, "slots": [3, 0, 3]})", {3, 0}, pet::ActiveSetStatus::MigratedV1},
        {R"({"version": 1, "slots": [4]})", {0, 4}, pet::ActiveSetStatus::MigratedV1},
        {R"({"version": "2", "slots": []})", {}, pet::ActiveSetStatus::Corrupt},
        {R"({"version": true, "slots": [1]})", {}, pet::ActiveSetStatus::Corrupt},
        {R"({"version": 2, "slots": {"1": 1}})", {}, pet::ActiveSetStatus::Corrupt},
        {R"({"version": 3, "slots": [1]})", {}, pet::ActiveSetStatus::UnsupportedVersion},
        {R"([0, 1])", {}, pet::ActiveSetStatus::Corrupt},
        {R"({"version": 2,)", {}, pet::ActiveSetStatus::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        put_text(path(), c.text);
        const auto view = pet::load_active_set(dir_);
        EXPECT_EQ(view.slot_list, c.slot_list);
        EXPECT_EQ(view.status, c.status);
        EXPECT_EQ(read_file(path()), c.text);
    }
    fs::remove(path());
    fs::create_directories(path());
    EXPECT_EQ(pet::load_active_set(dir_).status, pet::ActiveSetStatus::Unreadable);
    EXPECT_TRUE(pet::load_active_set(dir_).slot_list.empty());
}

TEST_F(ActivePetSet, SaveRefusesOrBacksUpWhatItCannotTrust) {
    auto saved = pet::save_active_set(dir_, Json::array());
    ASSERT_TRUE(saved.ok()) << saved.to_text();
    EXPECT_EQ(read_file(path()), pet::json::dump(Json{{"version", 2}, {"slots", Json::array()}}));
    EXPECT_EQ(pet::load_active_set(dir_).slot_list, std::vector<int>{});

    saved = pet::save_active_set(dir_, Json{4, "2", 4, 999});
    EXPECT_EQ(saved.changed, (std::vector<std::string>{"4", "2"}));
    EXPECT_EQ(saved.dropped, std::vector<Json>{999});

    struct Case {
        std::string text;
        pet::ProfileStatus refused;
        bool backup_is_v1;
    };
    const std::vector<Case> cases = {
        {"{oops", pet::ProfileStatus::RefusedCorrupt, false},
        {R"({"version": 1, "slots": [2]})", pet::ProfileStatus::RefusedLegacyV1, true},
        {R"({"version": 9, "slots": [2]})", pet::ProfileStatus::RefusedUnsupportedVersion, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fs::remove(v1_backup());
        put_text(path(), c.text);
        EXPECT_EQ(pet::save_active_set(dir_, Json{1}).status, c.refused);
        EXPECT_EQ(read_file(path()), c.text);

        const auto result = pet::save_active_set(dir_, Json{1}, pet::OnBroken::BackupOverwrite);
        ASSERT_TRUE(result.ok()) << result.to_text();
        ASSERT_TRUE(result.backup_path.has_value());
        EXPECT_EQ(read_file(*result.backup_path), c.text);
        EXPECT_EQ(*result.backup_path == v1_backup(), c.backup_is_v1);
        EXPECT_EQ(get_json(path()), Json({{"version", 2}, {"slots", {1}}}));
    }

    // An earlier file at the v1 backup path that is no v1 set stops the write.
    put_text(path(), R"({"version": 1, "slots": [2]})");
    put_text(v1_backup(), "something else");
    EXPECT_EQ(pet::save_active_set(dir_, Json{1}, pet::OnBroken::BackupOverwrite).status,
              pet::ProfileStatus::BackupInvalid);
    EXPECT_EQ(read_file(v1_backup()), "something else");
}

TEST_F(ActivePetSet, MigrationUpgradesOnceAndReusesAValidBackup) {
    EXPECT_EQ(pet::migrate_active_set(dir_).status, pet::ProfileStatus::NoFile);
    EXPECT_FALSE(fs::exists(path()));

    const std::string v1 = R"({"version": 1, "slots": [3, true, 3]})";
    put_text(path(), v1);
    const auto migrated = pet::migrate_active_set(dir_);
    ASSERT_EQ(migrated.status, pet::ProfileStatus::Migrated) << migrated.to_text();
    EXPECT_EQ(migrated.changed, (std::vector<std::string>{"0", "3"}));
    EXPECT_EQ(migrated.dropped, std::vector<Json>{true});
    EXPECT_EQ(read_file(v1_backup()), v1);
    EXPECT_EQ(get_json(path()), Json({{"version", 2}, {"slots", {0, 3}}}));
    EXPECT_EQ(pet::migrate_active_set(dir_).status, pet::ProfileStatus::AlreadyV2);

    // Interrupted after the backup: the rerun reuses it, never overwrites it.
    put_text(path(), R"({"version": 1, "slots": [5]})");
    EXPECT_EQ(pet::migrate_active_set(dir_).status, pet::ProfileStatus::Migrated);
    EXPECT_EQ(read_file(v1_backup()), v1);

    put_text(path(), R"({"version": 1, "slots": [5]})");
    put_text(v1_backup(), R"({"version": 2, "slots": []})");
    EXPECT_EQ(pet::migrate_active_set(dir_).status, pet::ProfileStatus::BackupInvalid);
    EXPECT_EQ(read_file(path()), R"({"version": 1, "slots": [5]})");

    struct Case {
        std::string text;
        pet::ProfileStatus status;
    };
    for (const Case& c : std::vector<Case>{
             {"{", pet::ProfileStatus::Corrupt},
             {R"({"version": 1, "slots": 4})", pet::ProfileStatus::Corrupt},
             {R"({"version": 7, "slots": []})", pet::ProfileStatus::UnsupportedVersion}}) {
        put_text(path(), c.text);
        EXPECT_EQ(pet::migrate_active_set(dir_).status, c.status) << c.text;
        EXPECT_EQ(read_file(path()), c.text);
    }
}

}  // namespace
