#include "pet/phrases/persona_template.h"

#include <gtest/gtest.h>

#include "pet/config_schema/config_groups.h"
#include "pet/phrases/persona_import.h"
#include "pet/phrases/phrase_limits.h"
#include "pet/phrases/phrase_presets.h"
#include "pet/phrases/phrase_vocabulary.h"

namespace pet::phrases {
namespace {

class PersonaTemplateTest : public ::testing::Test {
  protected:
    void SetUp() override { load_builtin_presets(); }

    // Every offered event with an empty editor.
    static std::map<std::string, QString> empty_editors() {
        std::map<std::string, QString> editors;
        for (const std::string& key : phrase_keys())
            editors[key] = QString();
        return editors;
    }

    static std::vector<std::string> member_names(const Json& object) {
        std::vector<std::string> names;
        for (const auto& [name, value] : object.items())
            names.push_back(name);
        return names;
    }
};

TEST_F(PersonaTemplateTest, DocumentListsEveryEventWithEmptyPhrases) {
    const Json document = build_persona_template(Json{{"dialogue_phrases", Json::object()}});
    EXPECT_EQ(member_names(document),
              (std::vector<std::string>{"_说明", "template", "mode", "name", "description",
                                        "variables", "upstream", "phrases", "entries"}));
    EXPECT_EQ(document["template"], "persona-phrases/v1");
    EXPECT_EQ(member_names(document["_说明"]).size(), 7u);
    EXPECT_EQ(document["variables"].size(), 24u);
    EXPECT_EQ(member_names(document["upstream"]),
              (std::vector<std::string>{"description", "fields", "wildcards", "privacy"}));
    EXPECT_EQ(document["upstream"]["fields"].size(), 10u);

    EXPECT_EQ(member_names(document["phrases"]), phrase_keys());
    ASSERT_EQ(document["entries"].size(), 30u);
    for (std::size_t i = 0; i < 30; ++i) {
        EXPECT_EQ(document["entries"][i]["key"], phrase_keys()[i]);
        EXPECT_EQ(document["entries"][i]["phrases"], Json::array());
        EXPECT_EQ(document["phrases"][phrase_keys()[i]], Json::array());
    }
    const Json& approval = document["entries"][9];
    ASSERT_EQ(approval["key"], "approval.tool");
    EXPECT_EQ(member_names(approval),
              (std::vector<std::string>{"key", "description", "sources", "parameters",
                                        "displayHint", "phrases"}));
    EXPECT_EQ(approval["parameters"],
              Json::array({"name", "label", "toolName", "sessionName", "projectName"}));
    EXPECT_EQ(approval["displayHint"], "{name} 在请求审批：{label}");

    const std::string text = persona_template_text(document);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n  \"template\": \"persona-phrases/v1\",\n"), std::string::npos);
    EXPECT_NE(text.find("我的角色台词"), std::string::npos);
}

TEST_F(PersonaTemplateTest, ModeNameAndPhrasesComeFromTheSettingsRecord) {
    struct Case {
        Json config;
        const char* mode;
    };
    const Case cases[] = {
        {Json(), "custom"},
        {Json("legacy"), "custom"},
        {Json{{"dialogue_mode", "raviz_ored"}}, "raviz_ored"},
        {Json{{"dialogue_mode", "legacy"}}, "legacy"},
        {Json{{"dialogue_mode", "LEGACY"}}, "custom"},
        {Json{{"dialogue_mode", ""}}, "custom"},
        {Json{{"dialogue_mode", 3}}, "custom"},
    };
    for (const Case& c : cases) {
        const Json document = build_persona_template(c.config);
        EXPECT_EQ(document["mode"], c.mode) << c.config.dump();
        EXPECT_EQ(document["name"], "我的角色台词");
    }
    EXPECT_EQ(build_persona_template(Json{{"persona_template_name", "鲸"}})["name"], "鲸");

    Json ten = Json::array();
    for (int i = 0; i < 10; ++i)
        ten.push_back(" t" + std::to_string(i) + " ");
    const Json document = build_persona_template(
        Json{{"dialogue_phrases", {{"start", ten}, {"thinking", "  "}, {"done.success", "好"}}}});
    EXPECT_EQ(document["phrases"]["start"].size(), 8u);
    EXPECT_EQ(document["phrases"]["start"][0], "t0");
    EXPECT_EQ(document["phrases"]["thinking"], Json::array());
    EXPECT_EQ(document["phrases"]["done.success"], Json::array({"好"}));
    // Without a `dialogue_phrases` member the record itself is the map.
    EXPECT_EQ(build_persona_template(Json{{"start", "开工"}})["phrases"]["start"],
              Json::array({"开工"}));
}

TEST_F(PersonaTemplateTest, AgentLayersFollowTheEntries) {
    const Json document =
        build_persona_template(Json::object(), std::vector<std::string>{"kyv", " ", "cursor"});
    EXPECT_EQ(member_names(document).back(), "agents");
    EXPECT_EQ(member_names(document["agents"]), (std::vector<std::string>{"kyv", "cursor"}));
    EXPECT_EQ(member_names(document["agents"]["cursor"]), phrase_keys());
    EXPECT_EQ(document["agents"]["kyv"]["start"], Json::array());
    EXPECT_FALSE(build_persona_template(Json::object()).contains("agents"));
    EXPECT_FALSE(
        build_persona_template(Json::object(), std::vector<std::string>{}).contains("agents"));
    EXPECT_EQ(build_persona_template(Json::object(), std::vector<std::string>{" "})["agents"],
              Json::object());
}

TEST_F(PersonaTemplateTest, ReadingRulesAcceptAndRefuse) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {R"({"template": "persona-phrases/v2", "phrases": {}})", nullptr},
        {R"({"template": "", "phrases": {}})", nullptr},
        {R"({"phrases": {}})", nullptr},
        {R"({"phrases": 1, "dialogue_phrases": {}})", nullptr},
        {"  ", "请先粘贴 JSON 模板。"},
        {R"({"template": "other/v1", "phrases": {}})",
         "JSON 模板无效：不是兼容的 persona-phrases 模板"},
        {R"([1])", "JSON 模板无效：模板根节点必须是 JSON 对象"},
        {R"({"template": "persona-phrases/v1"})", "JSON 模板无效：模板缺少 phrases 对象"},
    };
    for (const Case& c : cases) {
        const PersonaImport result =
            import_persona_document(QString::fromUtf8(c.text), empty_editors());
        EXPECT_EQ(result.error.toStdString(), c.error ? c.error : "") << c.text;
    }
    EXPECT_TRUE(import_persona_document(QStringLiteral("{oops"), empty_editors())
                    .error.startsWith(QStringLiteral("JSON 模板无效：")));
}

TEST_F(PersonaTemplateTest, ImportFillsTheEditorsAndAgentLayers) {
    std::map<std::string, QString> editors = empty_editors();
    editors["start"] = QStringLiteral("旧");
    editors["thinking"] = QStringLiteral("旧");
    editors["done.success"] = QStringLiteral("旧");
    const char* document = R"({
        "phrases": {"start": null, "thinking": ["一", 2, " 二 "], "agent.error": 5,
                    "question.one": [], "done.attention": "单句"},
        "entries": [{"key": " question.one ", "phrases": ["来自表", " "]},
                    {"key": "thinking", "phrases": ["不用"]},
                    {"key": "nope", "phrases": ["x"]}, 7],
        "agents": {"cursor": {"start": ["c1", "c2"], "thinking": null, "done.success": "c"},
                   "bad": 1}
    })";
    const PersonaImport result = import_persona_document(QString::fromUtf8(document), editors);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.event_texts.at("start"), QStringLiteral("旧"));  // null: unchanged
    EXPECT_EQ(result.event_texts.at("thinking"), QStringLiteral("一\n二"));
    EXPECT_EQ(result.event_texts.at("agent.error"), QStringLiteral("5"));
    EXPECT_EQ(result.event_texts.at("question.one"), QStringLiteral("来自表"));
    EXPECT_EQ(result.event_texts.at("done.attention"), QStringLiteral("单句"));
    EXPECT_EQ(result.event_texts.at("done.success"), QString());  // missing: cleared
    EXPECT_EQ(result.event_texts.size(), 30u);
    ASSERT_EQ(result.agent_layers.size(), 1u);
    const auto& cursor = result.agent_layers.at("cursor");
    EXPECT_EQ(cursor.at("start"), QStringLiteral("c1\nc2"));
    EXPECT_EQ(cursor.at("thinking"), QString());
    EXPECT_EQ(cursor.at("done.success"), QStringLiteral("c"));
    EXPECT_TRUE(result.notices.isEmpty());
}

// Phrases past the configuration's limits are cut at import, with a
// notice, to exactly what the configuration keeps when it loads them.
TEST_F(PersonaTemplateTest, ImportCapsPhrasesToTheConfigurationLimits) {
    Json ten = Json::array();
    for (int i = 0; i < 10; ++i)
        ten.push_back("t" + std::to_string(i));
    const Json document = {{"phrases", {{"start", ten}, {"thinking", std::string(300, 'x')}}},
                           {"agents", {{"kyv", {{"start", ten}}}}}};
    const PersonaImport result =
        import_persona_document(QString::fromStdString(document.dump()), empty_editors());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.notices.size(), 3);
    EXPECT_TRUE(
        result.notices.join(QLatin1Char(' ')).contains(QStringLiteral("「start」有 10 条台词")));
    EXPECT_TRUE(result.notices.join(QLatin1Char(' ')).contains(QStringLiteral("「kyv / start」")));

    Json global = Json::object();
    for (const auto& [key, text] : result.event_texts) {
        const std::vector<QString> lines = phrase_lines(text);
        if (lines.empty())
            continue;
        Json texts = Json::array();
        for (const QString& line : lines)
            texts.push_back(line.toStdString());
        global[key] = texts;
    }
    EXPECT_EQ(global["start"].size(), PHRASES_PER_EVENT);
    EXPECT_EQ(global["thinking"][0].get<std::string>().size(), 240u);
    const Json stored = {{"global", global}, {"agents", Json::object()}};
    EXPECT_EQ(config::clean_dialogue_phrases(stored), stored);
}

// A pasted document of megabytes or thousands of agents would hold the
// settings window for seconds: it is refused whole, and the agents cut.
TEST_F(PersonaTemplateTest, ImportRefusesAHugeDocumentAndCapsTheAgentLayers) {
    Json many_phrases = Json::array();
    while (many_phrases.size() * 240 <= PERSONA_DOCUMENT_MAX_BYTES)
        many_phrases.push_back(std::string(240, 'p'));
    std::map<std::string, QString> editors = empty_editors();
    editors["start"] = QStringLiteral("留着");
    const Json huge = {{"phrases", {{"start", many_phrases}}}};
    const PersonaImport refused =
        import_persona_document(QString::fromStdString(huge.dump()), editors);
    EXPECT_EQ(refused.error, QStringLiteral("JSON 模板无效：模板超过 2 MB，未导入"));
    EXPECT_TRUE(refused.event_texts.empty());
    EXPECT_TRUE(refused.agent_layers.empty());

    Json agents = Json::object();
    agents["  "] = {{"start", "blank key"}};
    for (int i = 0; i < 5000; ++i)
        agents["agent-" + std::to_string(i)] = {{"start", "a"}};
    const PersonaImport capped = import_persona_document(
        QString::fromStdString(Json{{"phrases", Json::object()}, {"agents", agents}}.dump()),
        editors);
    ASSERT_TRUE(capped.ok()) << capped.error.toStdString();
    EXPECT_EQ(capped.agent_layers.size(), PERSONA_AGENT_LAYERS_MAX);
    EXPECT_FALSE(capped.agent_layers.contains("  "));
    ASSERT_EQ(capped.notices.size(), 1);
    EXPECT_TRUE(capped.notices[0].contains(QStringLiteral("5000 个 Agent 专属文案层")));
}

TEST_F(PersonaTemplateTest, ExportImportExportGivesTheSameDocument) {
    const Json config = {
        {"dialogue_mode", "custom"},
        {"dialogue_phrases",
         {{"start", Json::array({"{name} 开工", "再来"})}, {"balance.result", "余额：{text}"}}}};
    const std::vector<std::string> agents = {"kyv", "cursor"};
    const std::string exported = persona_template_text(build_persona_template(config, agents));

    const PersonaImport imported =
        import_persona_document(QString::fromStdString(exported), empty_editors());
    ASSERT_TRUE(imported.ok());
    EXPECT_EQ(imported.agent_layers.size(), 2u);
    Json phrases = Json::object();
    for (const auto& [key, text] : imported.event_texts) {
        Json texts = Json::array();
        for (const QString& line : phrase_lines(text))
            texts.push_back(line.toStdString());
        if (!texts.empty())
            phrases[key] = texts;
    }
    const Json again = {{"dialogue_mode", "custom"}, {"dialogue_phrases", phrases}};
    EXPECT_EQ(persona_template_text(build_persona_template(again, agents)), exported);
}

}  // namespace
}  // namespace pet::phrases
