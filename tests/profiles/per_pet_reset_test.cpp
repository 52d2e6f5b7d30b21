#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/config_schema/config_cleaning.h"
#include "pet/profiles/per_pet_reset.h"
#include "pet/profiles/slot_generations.h"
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

class PerPetReset : public pet::testing::SlotDirTest {};

pet::ResetOptions with_token(std::int64_t generation) {
    pet::ResetOptions options;
    options.generation = generation;
    return options;
}

const Json FULL_PROFILE = {
    {"version", 4}, {"scale", 1.3}, {"character", "x"},        {"facing", "right"},
    {"rx", 0.4},    {"ry", 0.6},    {"user_customized", true}, {"on_top", true}};

TEST_F(PerPetReset, KeepsPositionAndFlagAndClearsEveryPreference) {
    put_json(pet::slot_profile_path(dir_, 2), FULL_PROFILE);
    ASSERT_EQ(pet::begin_slot_generation(dir_, 2).generation, 1);

    const auto result = pet::reset_slot_profile(dir_, 2, with_token(1));
    ASSERT_TRUE(result.ok()) << result.to_text();
    EXPECT_EQ(result.generation, 2);
    EXPECT_EQ(result.kept, (std::vector<std::string>{"rx", "ry"}));
    EXPECT_EQ(result.cleared, (std::vector<std::string>{"character", "facing", "scale"}));
    const Json profile = get_json(pet::slot_profile_path(dir_, 2));
    EXPECT_EQ(profile, Json({{"version", 4}, {"user_customized", true}, {"rx", 0.4}, {"ry", 0.6}}));
    const Json cleaned = pet::config::normalize_pet_profile_snapshot(profile);
    EXPECT_EQ(cleaned["facing"], "left");
    EXPECT_EQ(cleaned["scale"], *pet::same_source_default("scale"));
    EXPECT_EQ(
        get_json(pet::generation_path(dir_)),
        Json({{"version", 1}, {"generations", {{"2", 2}}}, {"pending_resets", Json::array()}}));
}

TEST_F(PerPetReset, MissingProfileStillAdvancesAndStaleTokenChangesNothing) {
    const auto none = pet::reset_slot_profile(dir_, 7);
    EXPECT_EQ(none.status, pet::ProfileStatus::NoProfile);
    EXPECT_EQ(none.generation, 1);
    EXPECT_FALSE(fs::exists(pet::slot_profile_path(dir_, 7)));

    put_json(pet::slot_profile_path(dir_, 7), FULL_PROFILE);
    const auto stale = pet::reset_slot_profile(dir_, 7, with_token(0));
    EXPECT_EQ(stale.status, pet::ProfileStatus::StaleGeneration);
    EXPECT_EQ(stale.generation, 1);
    EXPECT_EQ(get_json(pet::slot_profile_path(dir_, 7)), FULL_PROFILE);

    pet::testing::put_text(pet::slot_profile_path(dir_, 8), "[");
    EXPECT_EQ(pet::reset_slot_profile(dir_, 8).status, pet::ProfileStatus::RefusedCorrupt);
    EXPECT_EQ(pet::read_generations_strict(dir_).generation_of(8), 0);
}

// args: data dir, slot, token, write after which the child kills itself.
PET_TEST_CHILD(reset_killed_after_write) {
    const int stop_after = std::stoi(args.at(3));
    pet::ResetOptions options = with_token(std::stoll(args.at(2)));
    options.after_write = [stop_after](int n) {
        if (n == stop_after) {
            std::raise(SIGKILL);
        }
    };
    pet::reset_slot_profile(args.at(0), std::stoi(args.at(1)), options);
    return 3;  // not reached when the hook fired
}

TEST_F(PerPetReset, KilledMidwayLeavesTheSlotPendingAndARerunConverges) {
    for (int stop_after : {1, 2}) {
        SCOPED_TRACE("killed after write " + std::to_string(stop_after));
        const int slot = 10 + stop_after;
        put_json(pet::slot_profile_path(dir_, slot), FULL_PROFILE);
        const std::int64_t token = *pet::begin_slot_generation(dir_, slot).generation;

        auto child = ChildProcess::start(
            "reset_killed_after_write", {dir_.string(), std::to_string(slot), std::to_string(token),
                                         std::to_string(stop_after)});
        ASSERT_EQ(child.wait_for(20.0), 128 + SIGKILL);

        EXPECT_EQ(pet::write_profile_settings(dir_, slot, Json{{"scale", 1.0}}).status,
                  pet::ProfileStatus::ResetPending);
        EXPECT_EQ(pet::write_profile_geometry(dir_, slot, Json{{"rx", 0.1}}).status,
                  pet::ProfileStatus::ResetPending);
        EXPECT_EQ(pet::begin_slot_generation(dir_, slot).status, pet::ProfileStatus::ResetPending);
        // The old occupant's token is already dead.
        EXPECT_EQ(pet::reset_slot_profile(dir_, slot, with_token(token)).status,
                  pet::ProfileStatus::StaleGeneration);

        const auto snapshot = pet::read_slot_snapshot(dir_, slot);
        ASSERT_TRUE(snapshot.ok()) << snapshot.to_text();
        EXPECT_EQ(snapshot.generation, token + 1);
        const auto rerun = pet::reset_slot_profile(dir_, slot, with_token(*snapshot.generation));
        ASSERT_TRUE(rerun.ok()) << rerun.to_text();
        EXPECT_EQ(rerun.generation, token + 2);
        EXPECT_FALSE(pet::slot_reset_pending(dir_, slot));
        EXPECT_EQ(get_json(pet::slot_profile_path(dir_, slot)),
                  Json({{"version", 4}, {"user_customized", true}, {"rx", 0.4}, {"ry", 0.6}}));
        EXPECT_TRUE(pet::write_profile_geometry(dir_, slot, Json{{"rx", 0.1}}, token + 2).ok());
    }
}

}  // namespace
