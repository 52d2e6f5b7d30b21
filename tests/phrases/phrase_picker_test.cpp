#include "pet/phrases/phrase_picker.h"

#include <gtest/gtest.h>

#include "pet/phrases/phrase_presets.h"
#include "tests/support/temp_data_dir.h"

namespace pet::phrases {
namespace {

class PhrasePickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.write_file("p/legacy.json", R"({"done.success": ["A", "B", "C"], "t": "{name}!"})");
        dir_.write_file("p/raviz_ored.json", "{}");
        load_builtin_presets_from(dir_.root() / "p");
    }
    void TearDown() override { load_builtin_presets(); }

    std::string get(std::string_view mode, std::string_view key) {
        return picker_.get(mode, key, QStringLiteral("F{name}")).text.toStdString();
    }

    pet::testing::TempDataDir dir_;
    PhrasePicker picker_;
};

TEST_F(PhrasePickerTest, RotatesPerKeyAcrossModesAndLayers) {
    EXPECT_EQ(get("legacy", "done.success"), "A");
    EXPECT_EQ(get("legacy", "done.success"), "B");
    EXPECT_EQ(get("legacy", "done.success"), "C");
    EXPECT_EQ(get("legacy", "done.success"), "A");
    // A custom call for the same key continues the same rotation.
    const Json custom = {{"done.success", Json::array({"x", " y ", "", 3, "z"})}};
    EXPECT_EQ(picker_.custom(custom, "done.success", "F").text.toStdString(), "y");
    EXPECT_EQ(picker_.custom(custom, "done.success", "F").text.toStdString(), "z");
    // A shorter list continues from the stored index.
    EXPECT_EQ(picker_.custom(Json{{"done.success", " only "}}, "done.success", "F").text,
              QStringLiteral("only"));
    EXPECT_EQ(picker_.get("legacy", "t", "F", {}, Json{{"name", "K"}}).text, QStringLiteral("K!"));
}

TEST_F(PhrasePickerTest, ReturnsTheFallbackUnrenderedWhenNothingIsConfigured) {
    for (const std::string_view mode : {"custom", "unknown", "raviz_ored"}) {
        const PickedPhrase picked =
            picker_.get(mode, "done.success", QStringLiteral("F{name}"), {}, Json{{"name", "K"}});
        EXPECT_TRUE(picked.is_fallback) << mode;
        EXPECT_EQ(picked.text, QStringLiteral("F{name}"));
    }
    EXPECT_FALSE(picker_.get("legacy", "done.success", "F").is_fallback);
    for (const Json& phrases :
         {Json("text"), Json{{"global", "x"}}, Json{{"k", Json::array({"", 1})}}}) {
        EXPECT_TRUE(picker_.custom(phrases, "k", "F").is_fallback) << phrases.dump();
    }
}

TEST(PhraseForAgent, RoutesAgentLayerThenGlobalLayer) {
    const Json unified = {{"global", {{"k", "G"}}},
                          {"agents", {{"cursor", {{"k", "C"}, {"e", Json::array()}}}}}};
    const Json flat = {{"k", "F"}};
    const Json agents_only = {{"agents", {{"cursor", {{"k", "C"}}}}}};
    struct Case {
        const Json* phrases;
        const char* agent;
        const char* key;
        Json expected;
    };
    const Case cases[] = {
        {&unified, "cursor", "k", "C"},
        {&unified, "claude", "k", "G"},
        {&unified, "", "k", "G"},
        {&unified, "cursor", "e", Json::array()},  // an empty own entry does not fall through
        {&unified, "cursor", "missing", nullptr},
        {&flat, "cursor", "k", "F"},
        {&flat, "", "k", "F"},
        {&agents_only, "cursor", "k", "C"},
        {&agents_only, "claude", "k", nullptr},
        {&agents_only, "", "k", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(phrase_for_agent(*c.phrases, c.agent, c.key), c.expected)
            << c.phrases->dump() << " " << c.agent << " " << c.key;
    }
    EXPECT_TRUE(phrase_for_agent(Json::array(), "", "k").is_null());
    EXPECT_TRUE(phrase_for_agent(Json{{"global", 1}, {"k", "F"}}, "", "k").is_null());

    PhrasePicker picker;
    EXPECT_EQ(picker.custom_for_agent(unified, "cursor", "e", "F").text, QStringLiteral("F"));
    EXPECT_EQ(
        picker.custom_for_agent(unified, "cursor", "k", "F", {}, Json{{"agent_key", "values-own"}})
            .text,
        QStringLiteral("C"));
}

}  // namespace
}  // namespace pet::phrases
