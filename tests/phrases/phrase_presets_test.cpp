#include "pet/phrases/phrase_presets.h"

#include <gtest/gtest.h>
#include <QtCore/QRegularExpression>

#include "pet/phrases/phrase_vocabulary.h"
#include "pet/phrases/template_renderer.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_data_dir.h"

namespace pet::phrases {
namespace {

using pet::testing::CapturedLog;
using pet::testing::TempDataDir;

// The registry is process-wide: every test leaves the shipped presets in it.
class PresetRegistryTest : public ::testing::Test {
  protected:
    void TearDown() override { load_builtin_presets(); }
};

TEST(CleanPhrasePreset, KeepsTrimmedTextsWithinTheLimits) {
    Json many = Json::array();
    for (int i = 0; i < 10; ++i)
        many.push_back("t" + std::to_string(i));
    const Json document = {{" done.success ", many},
                           {"one", "  single  "},
                           {"mixed", Json::array({1, " ", "a", nullptr, " b "})},
                           {"long", std::string(300, 'x')},
                           {"  ", "blank key"},
                           {"empty", Json::array({"", "  "})},
                           {"number", 5}};
    const PhrasePreset preset = clean_phrase_preset(document);
    ASSERT_EQ(preset.size(), 4u);
    ASSERT_EQ(preset.at("done.success").size(), PHRASES_PER_EVENT);
    EXPECT_EQ(preset.at("done.success").back(), QStringLiteral("t7"));
    EXPECT_EQ(preset.at("one"), std::vector<QString>{QStringLiteral("single")});
    EXPECT_EQ(preset.at("mixed"), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(preset.at("long").front().size(), PHRASE_MAX_CHARS);
    EXPECT_TRUE(clean_phrase_preset(Json::array({"x"})).empty());
}

TEST_F(PresetRegistryTest, ShippedPresetsCoverTheWholeVocabularyWithoutWarnings) {
    CapturedLog log;
    load_builtin_presets();
    EXPECT_TRUE(log.lines().empty());
    std::vector<std::string> vocabulary;
    for (const PhraseEvent& event : phrase_events())
        vocabulary.emplace_back(event.key);
    EXPECT_EQ(vocabulary.size(), 30u);
    EXPECT_EQ(phrase_keys(), vocabulary);
    for (const std::string_view mode : BUILTIN_PHRASE_MODES) {
        const PhrasePreset& preset = builtin_phrases(mode);
        EXPECT_EQ(preset.size(), 30u) << mode;
        for (const auto& [key, texts] : preset)
            EXPECT_GE(texts.size(), 3u) << mode << " " << key;
    }
    EXPECT_EQ(&builtin_phrases("LEGACY"), &builtin_phrases("legacy"));
    EXPECT_TRUE(builtin_phrases("custom").empty());
}

// Every shipped line names only its event's values: given them all, no
// placeholder is left; given only the guaranteed ones, the optional ones
// vanish with their brackets.
TEST_F(PresetRegistryTest, ShippedLinesUseOnlyTheirEventsValues) {
    load_builtin_presets();
    static const QRegularExpression LEFTOVER(QStringLiteral("[{}]|（）|\\(\\)"));
    for (const std::string_view mode : BUILTIN_PHRASE_MODES) {
        for (const auto& [key, texts] : builtin_phrases(mode)) {
            const PhraseEvent* event = find_phrase_event(key);
            ASSERT_NE(event, nullptr) << key;
            Json all = Json::object();
            Json guaranteed = Json::object();
            for (const std::string_view name : event->parameters) {
                all[std::string(name)] = "值";
                if (std::find(event->conditional.begin(), event->conditional.end(), name) ==
                    event->conditional.end()) {
                    guaranteed[std::string(name)] = "值";
                }
            }
            for (const QString& text : texts) {
                SCOPED_TRACE(std::string(mode) + " " + key + ": " + text.toStdString());
                const std::set<std::string> autohide = autohide_for_event(key);
                EXPECT_FALSE(render_template(text, all, autohide).contains(LEFTOVER));
                EXPECT_FALSE(render_template(text, guaranteed, autohide).contains(LEFTOVER));
            }
        }
    }
}

TEST_F(PresetRegistryTest, MissingOrBrokenFilesGiveEmptyPresetsWithAWarningEach) {
    TempDataDir dir;
    const auto folder = dir.root() / "persona_presets";
    dir.write_file("persona_presets/raviz_ored.json", "{\"start\": [\"半个");
    CapturedLog log;
    load_builtin_presets_from(folder);
    EXPECT_EQ(log.matching("内置台词预设缺失，按空预设处理：" + (folder / "legacy.json").string(),
                           pet::log::Level::Warning)
                  .size(),
              1u);
    EXPECT_EQ(log.matching("内置台词预设 JSON 无效，按空预设处理：" +
                               (folder / "raviz_ored.json").string(),
                           pet::log::Level::Warning)
                  .size(),
              1u);
    EXPECT_TRUE(builtin_phrases("legacy").empty());
    EXPECT_TRUE(phrase_keys().empty());

    dir.write_file("persona_presets/legacy.json", R"({"start": "开工", "b": ["x"]})");
    load_builtin_presets_from(folder);
    EXPECT_EQ(phrase_keys(), (std::vector<std::string>{"b", "start"}));
}

}  // namespace
}  // namespace pet::phrases
