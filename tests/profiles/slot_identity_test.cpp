#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/profiles/slot_identity.h"
#include "pet/profiles/slot_profile_store.h"

namespace {

using pet::ProfileIdentity;
using pet::json::Json;

TEST(SlotIdentity, ProcessAndProfileIdentitiesDifferForSlotZeroOnly) {
    EXPECT_EQ(pet::slot_to_instance_id(0), "");
    EXPECT_EQ(ProfileIdentity::of_slot(0).text(), "slot-0");
    EXPECT_EQ(pet::slot_to_instance_id(7), "slot-7");
    EXPECT_EQ(ProfileIdentity::of_slot(7).text(), "slot-7");
    EXPECT_EQ(pet::get_config_path_for_slot("/d", 0), "/d/config.json");
    EXPECT_EQ(pet::get_config_path_for_slot("/d", 3), "/d/config-slot-3.json");
    EXPECT_EQ(pet::get_sessions_dir_for_slot("/d", 0), "/d/sessions");
    EXPECT_EQ(pet::get_sessions_dir_for_slot("/d", 3), "/d/sessions-slot-3");
    // The empty process identity never stands for slot 0's profile.
    EXPECT_FALSE(ProfileIdentity::parse("").has_value());
}

// Identities and slot numbers from a command line or a file are refused
// with a result, never a crash or a path outside the slot range.
TEST(SlotIdentity, OutsideIdentitiesMapToAProfileOnlyWhenValid) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"slot-0", 0},     {"slot-128", 128},
        {"slot-5", 5},     {"slot-129", {}},
        {"slot--1", {}},   {"slot-+1", {}},
        {"slot-007", {}},  {"slot- 5", {}},
        {"slot-5 ", {}},   {"slot-", {}},
        {"slot-../x", {}}, {"Slot-5", {}},
        {"5", {}},         {"slot-99999999999999999999", {}},
    };
    for (const auto& [identity, slot] : cases) {
        const auto parsed = ProfileIdentity::parse(identity);
        EXPECT_EQ(parsed ? std::optional<int>(parsed->slot()) : std::nullopt, slot) << identity;
        if (parsed) {
            EXPECT_EQ(pet::slot_profile_path("/d", *parsed),
                      "/d/config-slot-" + std::to_string(*slot) + ".json");
        }
    }
    EXPECT_EQ(pet::parse_slot_text("12"), 12);
    EXPECT_FALSE(pet::parse_slot_text("1e2").has_value());
}

TEST(SlotIdentity, CodeThatPassesABadSlotIsAProgrammingError) {
    EXPECT_THROW(pet::slot_profile_path("/d", 129), pet::SlotRangeError);
    EXPECT_THROW(pet::slot_profile_path("/d", -1), pet::SlotRangeError);
    EXPECT_THROW(ProfileIdentity::of_slot(200), pet::SlotRangeError);
    EXPECT_THROW(pet::slot_to_instance_id(-3), pet::SlotRangeError);
    struct Case {
        Json value;
        std::string message;
    };
    const std::vector<Case> cases = {
        {nullptr, "slot 必须是 0..128 的整数，收到 null"},
        {true, "slot 必须是 0..128 的整数，收到 true"},
        {"3", "slot 必须是整数，收到 \"3\""},
        {2.0, "slot 必须是整数，收到 2.0"},
        {129, "slot 必须在 0..128，收到 129"},
    };
    for (const Case& c : cases) {
        try {
            pet::check_slot_value(c.value);
            ADD_FAILURE() << "accepted " << pet::json::dump_compact(c.value);
        } catch (const pet::SlotRangeError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(pet::check_slot_value(Json(128)), 128);
}

TEST(SlotIdentity, SlotFromInstanceIdHasNoRangeCheck) {
    const struct {
        const char* id;
        std::optional<std::int64_t> slot;
    } cases[] = {
        {"slot-7", 7},
        {"  slot-12\t", 12},
        {"slot-999", 999},  // no range check here
        {"slot-0", 0},
        {"slot-", std::nullopt},
        {"slot-a", std::nullopt},
        {"slot-1a", std::nullopt},
        {"slot--1", std::nullopt},
        {"slot-+1", std::nullopt},
        {"Slot-1", std::nullopt},
        {"", std::nullopt},
        {"slot-99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pet::slot_from_instance_id(c.id), c.slot) << '"' << c.id << '"';
    }
}

}  // namespace
