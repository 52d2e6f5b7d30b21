#include <string>

#include <gtest/gtest.h>

#include "pet/config_schema/config_merge.h"

namespace {

using pet::config::Json;
using pet::config::three_way_merge;

// One row per key: what this store last read or wrote, what memory holds
// now, what the file holds now, and what the save must write. A missing
// side is absent (not null).
struct MergeCase {
    const char* key;
    const char* baseline;  // nullptr: absent
    const char* memory;
    const char* file;
    const char* written;
};

// The settings process saving while the pet process saved earlier.
const MergeCase MERGE_CASES[] = {
    {"changed here", "true", "false", "true", "false"},
    {"unchanged here, other writer's value stays", "false", "false", "true", "true"},
    {"changed on both sides: this save wins", "100", "80", "60", "80"},
    {"member changed here", R"({"style": "dark", "opacity": 1.0})",
     R"({"style": "glass", "opacity": 1.0})", R"({"style": "dark", "opacity": 0.6})",
     R"({"style": "glass", "opacity": 0.6})"},
    {"a list is one value", R"(["cpu"])", R"(["cpu", "gpu"])", R"(["cpu", "mem"])",
     R"(["cpu", "gpu"])"},
    {"a deletion made here wins", R"({"providers": {"a": {"m": 1}, "b": {"m": 2}}})",
     R"({"providers": {"a": {"m": 1}}})", R"({"providers": {"a": {"m": 1}, "b": {"m": 3}}})",
     R"({"providers": {"a": {"m": 1}}})"},
    {"unchanged here, other writer's deletion stays", "true", "true", nullptr, nullptr},
    {"a key of a newer version", nullptr, nullptr, "7", "7"},
    {"new here", nullptr, "5", nullptr, "5"},
    {"deleted here, changed elsewhere", "1", nullptr, "2", nullptr},
    {"object replaces a scalar whole", "3", R"({"a": 1})", R"({"b": 2})", R"({"a": 1})"},
    {"new object merges into the file's object", nullptr, R"({"a": 1})", R"({"b": 2})",
     R"({"b": 2, "a": 1})"},
    {"changed group the file lacks goes whole", R"({"a": 1, "b": 2})", R"({"a": 1, "b": 3})",
     nullptr, R"({"a": 1, "b": 3})"},
    {"scalar replaces an object", R"({"a": 1})", "0", R"({"a": 1, "b": 2})", "0"},
    {"member order alone is no change", R"({"a": 1, "b": 2})", R"({"b": 2, "a": 1})",
     R"({"a": 9, "b": 2})", R"({"a": 9, "b": 2})"},
};

TEST(ConfigThreeWayMerge, FollowsTheRuleForEachKey) {
    for (const MergeCase& row : MERGE_CASES) {
        Json baseline = Json::object(), memory = Json::object(), file = Json::object();
        if (row.baseline)
            baseline[row.key] = Json::parse(row.baseline);
        if (row.memory)
            memory[row.key] = Json::parse(row.memory);
        if (row.file)
            file[row.key] = Json::parse(row.file);
        const Json written = three_way_merge(baseline, memory, file);
        if (row.written == nullptr) {
            EXPECT_FALSE(written.contains(row.key)) << row.key << ": " << written.dump();
        } else {
            ASSERT_TRUE(written.contains(row.key)) << row.key;
            EXPECT_TRUE(pet::config::same_json(written[row.key], Json::parse(row.written)))
                << row.key << ": " << written[row.key].dump();
        }
        EXPECT_EQ(written.size(), row.written ? 1u : 0u) << row.key;
    }
}

TEST(ConfigThreeWayMerge, LeavesItsInputsAlone) {
    const Json baseline = Json::parse(R"({"a": {"x": 1}})");
    const Json memory = Json::parse(R"({"a": {"x": 2}})");
    const Json file = Json::parse(R"({"a": {"x": 1, "y": 3}, "z": 1})");
    const Json written = three_way_merge(baseline, memory, file);
    EXPECT_EQ(written, Json::parse(R"({"a": {"x": 2, "y": 3}, "z": 1})"));
    EXPECT_EQ(file, Json::parse(R"({"a": {"x": 1, "y": 3}, "z": 1})"));
}

TEST(ConfigRedaction, StripsEveryPlaintextKeyAndNothingElse) {
    const Json data = Json::parse(R"({
        "chat": {
            "providers": {
                "p": {"name": "P", "api_key": "k1", "api_key_ref": "provider/p",
                      "vision_api_key": "k2", "vision_api_key_ref": "provider/p/vision"},
                "broken": 3
            },
            "web_search": {"api_key": "k3", "api_key_ref": "websearch/api"}
        },
        "api_key": "top-level keys are not chat keys"
    })");
    const Json redacted = pet::config::redact_secrets(data);
    const std::string text = redacted.dump();
    EXPECT_EQ(text.find("k1"), std::string::npos);
    EXPECT_EQ(text.find("k2"), std::string::npos);
    EXPECT_EQ(text.find("k3"), std::string::npos);
    EXPECT_EQ(redacted["chat"]["providers"]["p"]["api_key_ref"], "provider/p");
    EXPECT_EQ(redacted["chat"]["providers"]["broken"], 3);
    EXPECT_EQ(redacted["chat"]["web_search"]["api_key_ref"], "websearch/api");
    EXPECT_EQ(redacted["api_key"], data["api_key"]);
    EXPECT_EQ(data["chat"]["providers"]["p"]["api_key"], "k1") << "the input is a copy";

    EXPECT_EQ(pet::config::redact_secrets(Json("not a map")), Json("not a map"));
    EXPECT_EQ(pet::config::redact_secrets(Json::parse(R"({"chat": []})")),
              Json::parse(R"({"chat": []})"));
}

TEST(ConfigPruning, ACleanedValueAddsNothingThatWasAbsentBefore) {
    // The pass re-added a deleted member of an existing group and a deleted
    // top-level key; a group absent from the baseline keeps its completion.
    Json data = Json::parse(
        R"({"island": {"x": null, "style": "dark"}, "gone": 1, "fresh": {"a": 1, "b": 2}})");
    const Json held = Json::parse(R"({"island": {"style": "dark"}, "fresh": {"a": 1}})");
    const Json baseline = Json::parse(R"({"island": {"x": 3, "style": "dark"}, "gone": 1})");
    pet::config::drop_members_not_held(data, held, baseline);
    EXPECT_EQ(data, Json::parse(R"({"island": {"style": "dark"}, "fresh": {"a": 1, "b": 2}})"));
}

}  // namespace
