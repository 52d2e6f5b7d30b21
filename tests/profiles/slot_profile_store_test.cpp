#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/profiles/slot_generations.h"
#include "pet/profiles/slot_key_sets.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/profiles/status_printing.h"
#include "tests/support/slot_test_files.h"

namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using pet::testing::get_json;
using pet::testing::put_json;
using pet::testing::put_text;
using pet::testing::read_file;

class SlotProfileStore : public pet::testing::SlotDirTest {};

pet::SettingsWriteOptions customized_false() {
    pet::SettingsWriteOptions options;
    options.user_customized = false;
    return options;
}

pet::SettingsWriteOptions backup_overwrite() {
    pet::SettingsWriteOptions options;
    options.on_broken = pet::OnBroken::BackupOverwrite;
    return options;
}

pet::SettingsWriteOptions with_token(std::int64_t generation) {
    pet::SettingsWriteOptions options;
    options.generation = generation;
    return options;
}

TEST(SlotKeySets, SizesFollowTheKeyTable) {
    EXPECT_EQ(pet::per_pet_setting_keys().size(), 29u);
    EXPECT_EQ(pet::per_pet_preference_keys().size(), 30u);
    EXPECT_EQ(pet::per_pet_keys().size(), 33u);
    EXPECT_EQ(pet::per_slot_setting_keys().size(), 28u);
    EXPECT_TRUE(std::is_sorted(pet::per_pet_preference_keys().begin(),
                               pet::per_pet_preference_keys().end()));
    for (std::string_view key : pet::deferred_per_pet_keys()) {
        EXPECT_FALSE(pet::contains_key(pet::per_pet_keys(), key)) << key;
    }
    EXPECT_EQ(*pet::same_source_default("facing"), "left");
    EXPECT_FALSE(pet::same_source_default("on_top").has_value());
}

TEST_F(SlotProfileStore, SettingsWritesMergeAndKeepWhatTheyDoNotCarry) {
    auto result = pet::write_profile_settings(dir_, 2, Json::object(), customized_false());
    ASSERT_TRUE(result.ok()) << result.to_text();
    EXPECT_EQ(get_json(pet::slot_profile_path(dir_, 2)),
              Json({{"version", 4}, {"user_customized", false}}));

    // An older version and a foreign key survive every merge write.
    put_json(pet::slot_profile_path(dir_, 3), Json{{"version", 3}, {"on_top", true}});
    ASSERT_TRUE(
        pet::write_profile_settings(dir_, 3, Json{{"scale", 0.9}, {"character", "x"}}).ok());
    ASSERT_TRUE(pet::write_profile_geometry(dir_, 3, Json{{"rx", 0.25}}).ok());
    EXPECT_EQ(
        get_json(pet::slot_profile_path(dir_, 3)),
        Json({{"version", 3}, {"on_top", true}, {"scale", 0.9}, {"character", "x"}, {"rx", 0.25}}));
    EXPECT_EQ(result.changed, std::vector<std::string>{"user_customized"});
}

TEST_F(SlotProfileStore, RefusedKeysAndEmptyWritesTouchNothing) {
    auto refused = pet::write_profile_settings(dir_, 1, Json{{"on_top", true}, {"scale", 1.0}});
    EXPECT_EQ(refused.status, pet::ProfileStatus::RefusedKey);
    EXPECT_EQ(refused.dropped, std::vector<Json>{"on_top"});
    EXPECT_EQ(pet::write_profile_settings(dir_, 1, Json::object()).status,
              pet::ProfileStatus::NoChanges);
    EXPECT_FALSE(fs::exists(pet::slot_profile_path(dir_, 1)));
    EXPECT_FALSE(fs::exists(dir_ / pet::LOCK_FILENAME));  // no-changes never locks
    EXPECT_THROW(pet::write_profile_settings(dir_, 1, Json::array()), pet::ProfileError);
    EXPECT_THROW(pet::write_profile_settings(dir_, 129, Json{{"scale", 1.0}}), pet::SlotRangeError);
}

TEST_F(SlotProfileStore, GeometryIsCheckedNotClamped) {
    struct Case {
        Json geometry;
        pet::ProfileStatus status;
        Json stored;  // the keys written, when Ok
        std::vector<Json> dropped;
    };
    const std::vector<Case> cases = {
        {{{"rx", nullptr}}, pet::ProfileStatus::Ok, {{"rx", nullptr}}, {}},
        {{{"rx", "abc"}}, pet::ProfileStatus::InvalidGeometry, {}, {"rx"}},
        {{{"scale", 0}}, pet::ProfileStatus::InvalidGeometry, {}, {"scale"}},
        {{{"screen_name", "  "}}, pet::ProfileStatus::InvalidGeometry, {}, {"screen_name"}},
        {{{"facing", "up"}}, pet::ProfileStatus::InvalidGeometry, {}, {"facing"}},
        {{{"foo", 1}}, pet::ProfileStatus::InvalidGeometry, {}, {}},
        {{{"screen_name", " DP-1 "}, {"ry", "7"}},
         pet::ProfileStatus::Ok,
         {{"ry", 7.0}, {"screen_name", "DP-1"}},
         {}},
        {{{"rx", 12.5}, {"scale", -1}, {"facing", "right"}},
         pet::ProfileStatus::Ok,
         {{"rx", 12.5}, {"facing", "right"}},
         {"scale"}},
        {Json::array({1, 2}), pet::ProfileStatus::InvalidGeometry, {}, {Json::array({1, 2})}},
    };
    int slot = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(pet::json::dump_compact(c.geometry));
        const auto result = pet::write_profile_geometry(dir_, slot, c.geometry);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.dropped, c.dropped);
        if (c.status == pet::ProfileStatus::Ok) {
            Json expected = {{"version", 4}};
            expected.update(c.stored);
            EXPECT_EQ(get_json(pet::slot_profile_path(dir_, slot)), expected);
        } else {
            EXPECT_FALSE(fs::exists(pet::slot_profile_path(dir_, slot)));
        }
        ++slot;
    }
}

TEST_F(SlotProfileStore, UntrustedProfileIsNeverOverwrittenUnlessBackedUp) {
    const fs::path path = pet::slot_profile_path(dir_, 4);
    put_text(path, "{broken");
    const auto profile = pet::read_slot_profile(dir_, 4);
    EXPECT_EQ(profile.status, pet::JsonReadStatus::Corrupt);
    EXPECT_TRUE(profile.exists);
    EXPECT_TRUE(profile.data.empty());
    EXPECT_EQ(pet::write_profile_settings(dir_, 4, Json{{"scale", 1.0}}).status,
              pet::ProfileStatus::RefusedCorrupt);
    EXPECT_EQ(pet::write_profile_geometry(dir_, 4, Json{{"rx", 1}}).status,
              pet::ProfileStatus::RefusedCorrupt);
    EXPECT_EQ(pet::read_slot_snapshot(dir_, 4).status, pet::ProfileStatus::Corrupt);
    EXPECT_EQ(read_file(path), "{broken");

    const auto result =
        pet::write_profile_settings(dir_, 4, Json{{"scale", 1.0}}, backup_overwrite());
    ASSERT_TRUE(result.ok()) << result.to_text();
    ASSERT_TRUE(result.backup_path.has_value());
    EXPECT_EQ(read_file(*result.backup_path), "{broken");
    EXPECT_EQ(get_json(path), Json({{"version", 4}, {"scale", 1.0}}));

    fs::create_directories(pet::slot_profile_path(dir_, 5));
    const auto folder = pet::read_slot_profile(dir_, 5);
    EXPECT_EQ(folder.status, pet::JsonReadStatus::Unreadable);
    EXPECT_TRUE(folder.exists);
    EXPECT_FALSE(pet::slot_profile_exists(dir_, 5));
}

// One invalid entry makes the whole table untrusted: its valid neighbours
// are not read either, and nothing is read as generation 0.
TEST_F(SlotProfileStore, GenerationsFileIsTrustedOnlyAsAWhole) {
    const std::vector<Json> untrusted = {
        {{"version", 1}, {"generations", {{"3", 5}, {"07", 2}}}},
        {{"version", 1}, {"generations", {{"3", 5}, {"5", true}}}},
        {{"version", 1}, {"generations", {{"3", 5}, {"5", 2.5}}}},
        {{"version", 1}, {"generations", {{"3", 5}, {"129", 1}}}},
        {{"version", 1}, {"generations", {{"3", 5}, {"5", -1}}}},
        {{"version", 1}, {"generations", {{"3", 5}, {"+1", 1}}}},
        {{"version", 1}},
        {{"version", 2}, {"generations", {{"3", 5}}}},
        {{"version", true}, {"generations", {{"3", 5}}}},
        {{"version", 1}, {"generations", {{"3", 5}}}, {"pending_resets", "x"}},
        {{"version", 1}, {"generations", {{"3", 5}}}, {"pending_resets", {true}}},
    };
    const fs::path path = pet::generation_path(dir_);
    for (const Json& document : untrusted) {
        SCOPED_TRACE(pet::json::dump_compact(document));
        put_json(path, document);
        EXPECT_EQ(pet::read_generations_strict(dir_).state, pet::GenerationsState::Corrupt);
        const auto snapshot = pet::read_slot_snapshot(dir_, 3);
        EXPECT_EQ(snapshot.status, pet::ProfileStatus::Corrupt);
        EXPECT_FALSE(snapshot.generation.has_value());
        for (std::int64_t token : {0, 5}) {
            EXPECT_EQ(pet::write_profile_geometry(dir_, 3, Json{{"rx", 1}}, token).status,
                      pet::ProfileStatus::RefusedCorrupt);
        }
        EXPECT_EQ(pet::begin_slot_generation(dir_, 3).status, pet::ProfileStatus::RefusedCorrupt);
        EXPECT_EQ(get_json(path), document);  // never rebuilt
    }
    // A write without a token goes on.
    put_json(path, untrusted.front());
    EXPECT_TRUE(pet::write_profile_geometry(dir_, 3, Json{{"rx", 1}}).ok());
    put_text(path, "not json");
    EXPECT_EQ(pet::read_generations_strict(dir_).state, pet::GenerationsState::Corrupt);
}

TEST_F(SlotProfileStore, TokensGateLateWrites) {
    EXPECT_EQ(pet::read_slot_snapshot(dir_, 6).generation, 0);
    EXPECT_TRUE(pet::write_profile_geometry(dir_, 6, Json{{"rx", 1}}, 0).ok());
    EXPECT_EQ(pet::begin_slot_generation(dir_, 6).generation, 1);
    EXPECT_EQ(pet::begin_slot_generation(dir_, 6).generation, 2);
    EXPECT_EQ(pet::begin_slot_generation(dir_, 6).generation, 3);

    const Json before = get_json(pet::slot_profile_path(dir_, 6));
    const auto stale = pet::write_profile_geometry(dir_, 6, Json{{"rx", 9}}, 2);
    EXPECT_EQ(stale.status, pet::ProfileStatus::StaleGeneration);
    EXPECT_EQ(stale.generation, 3);
    EXPECT_EQ(stale.reason, "代次 2 已过期（当前 3）");
    EXPECT_EQ(pet::write_profile_settings(dir_, 6, Json{{"scale", 2.0}}, with_token(2)).status,
              pet::ProfileStatus::StaleGeneration);
    EXPECT_EQ(get_json(pet::slot_profile_path(dir_, 6)), before);

    const auto snapshot = pet::read_slot_snapshot(dir_, 6);
    ASSERT_TRUE(snapshot.ok());
    EXPECT_EQ(snapshot.to_text(), "SlotSnapshot(ok, slot=6, gen=3)");
    EXPECT_TRUE(pet::write_profile_geometry(dir_, 6, Json{{"rx", 9}}, *snapshot.generation).ok());
    EXPECT_EQ(get_json(pet::generation_path(dir_)),
              Json({{"version", 1}, {"generations", {{"6", 3}}}}));
}

TEST_F(SlotProfileStore, PendingResetBlocksWritesOfThatSlotOnly) {
    const fs::path path = pet::generation_path(dir_);
    put_json(path,
             Json{{"version", 1}, {"generations", {{"3", 2}, {"10", 1}}}, {"pending_resets", {3}}});
    EXPECT_EQ(pet::write_profile_settings(dir_, 3, Json{{"scale", 1.0}}).status,
              pet::ProfileStatus::ResetPending);
    EXPECT_EQ(pet::write_profile_geometry(dir_, 3, Json{{"rx", 1}}).status,
              pet::ProfileStatus::ResetPending);
    EXPECT_EQ(pet::begin_slot_generation(dir_, 3).status, pet::ProfileStatus::ResetPending);
    EXPECT_TRUE(pet::read_slot_snapshot(dir_, 3).ok());
    EXPECT_TRUE(pet::write_profile_settings(dir_, 4, Json{{"scale", 1.0}}).ok());
    // A new generation of another slot keeps the pending list, and the
    // generations stay in ascending numeric order.
    EXPECT_EQ(pet::begin_slot_generation(dir_, 4).generation, 1);
    EXPECT_EQ(read_file(path),
              pet::json::dump(Json{{"version", 1},
                                   {"generations", {{"3", 2}, {"4", 1}, {"10", 1}}},
                                   {"pending_resets", {3}}}));

    put_json(path, Json{{"version", 1}, {"generations", Json::object()}, {"pending_resets", "x"}});
    EXPECT_TRUE(pet::slot_reset_pending(dir_, 4));
    EXPECT_EQ(pet::write_profile_settings(dir_, 4, Json{{"scale", 1.0}}).status,
              pet::ProfileStatus::ResetPending);
}

}  // namespace
