#include "pet/phrases/persona_template.h"

#include "pet/base/text_chars.h"
#include "pet/phrases/phrase_presets.h"
#include "pet/phrases/phrase_vocabulary.h"

namespace pet::phrases {

namespace {

constexpr std::string_view DEFAULT_TEMPLATE_NAME = "我的角色台词";

constexpr std::string_view DOCUMENT_DESCRIPTION =
    "Pet 全部弹窗/气泡内容模板，供 AI 依角色卡从零撰写台词（纯字段参考，当前配置不携带）。"
    "三层覆盖链（custom 模式、按正在活动的 Agent 路由）：agents[Agent][事件] → "
    "global(顶层 phrases)[事件] → 内置默认；留空即继承上一层。每个 entries 项的 parameters "
    "是该项上游方法显式注入的参数（保证可用），其余可读上游字段见顶层 upstream"
    "（仅事件同轮可读）；条件参数上游缺失时渲染端自动隐藏，无需写回退。";

constexpr std::string_view UPSTREAM_DESCRIPTION =
    "模板渲染会自动合并最近一条上游事件记录的字段（审批/提问/模型访问失败/工具/失败类文案与记录同轮"
    "触发，字段可靠；状态机与本地检测触发的文案不保证有记录），并保留完整对象于 payload/data。"
    "显式别名（如 name、command）优先。";

constexpr std::string_view UPSTREAM_PRIVACY =
    "仅建议展示脱敏后的状态/元数据；不要把代码、命令全文或文件内容写入模板文案。";

struct UpstreamKind {
    std::string_view kind;
    std::vector<std::string_view> fields;
};

const std::vector<UpstreamKind>& upstream_fields() {
    static const std::vector<UpstreamKind> FIELDS = {
        {"base",
         {"ts", "agent", "agent_key", "event", "sessionId", "projectName", "sessionName", "label"}},
        {"tool/call", {"tool", "callId", "step"}},
        {"tool/result", {"tool", "callId", "ok", "errorCode", "errorMessage"}},
        {"approval/request", {"rpcId", "approvalId", "toolName", "sessionId"}},
        {"approval/resolved", {"rpcId", "approvalId", "outcome", "sessionId"}},
        {"question/requested", {"rpcId", "callId", "sessionId", "questions"}},
        {"question/resolved", {"rpcId", "callId", "sessionId"}},
        {"model_access",
         {"errorCode", "errorMessage", "consecutiveRetryCount", "retry", "sessionId"}},
        {"llm_error", {"errorCode", "errorMessage", "errorKind", "retry"}},
        {"execution/failed",
         {"failureType", "errorCode", "errorMessage", "retries", "retryExhausted"}},
    };
    return FIELDS;
}

Json string_array(const std::vector<std::string_view>& items) {
    Json array = Json::array();
    for (std::string_view item : items)
        array.push_back(std::string(item));
    return array;
}

Json upstream_member() {
    Json fields = Json::object();
    for (const UpstreamKind& kind : upstream_fields()) {
        fields[std::string(kind.kind)] = string_array(kind.fields);
    }
    return Json{
        {"description", UPSTREAM_DESCRIPTION},
        {"fields", std::move(fields)},
        {"wildcards", string_array({"{任意顶层字段}", "{payload.嵌套字段}", "{data.嵌套字段}",
                                    "{questions[0][options][0][label]}"})},
        {"privacy", UPSTREAM_PRIVACY}};
}

Json variables_member() {
    Json variables = Json::object();
    for (const PhraseVariable& variable : phrase_variables()) {
        variables[std::string(variable.name)] = std::string(variable.description);
    }
    return variables;
}

bool is_blank(const std::string& text) {
    return text::trimmed(text).empty();
}

// An event's texts as the document lists them: a non-blank text is a list
// of one; a list keeps its non-blank texts, trimmed, the first few.
Json event_phrases(const Json* value) {
    Json phrases = Json::array();
    if (value == nullptr)
        return phrases;
    if (value->is_string()) {
        if (!is_blank(value->get<std::string>())) {
            phrases.push_back(text::trimmed(value->get<std::string>()));
        }
    } else if (value->is_array()) {
        for (const Json& item : *value) {
            if (phrases.size() >= PHRASES_PER_EVENT)
                break;
            if (item.is_string() && !is_blank(item.get<std::string>())) {
                phrases.push_back(text::trimmed(item.get<std::string>()));
            }
        }
    }
    return phrases;
}

std::string document_mode(const Json& config) {
    const auto found = config.find("dialogue_mode");
    if (found == config.end() || !found->is_string())
        return "custom";
    const std::string mode = found->get<std::string>();
    return mode == "legacy" || mode == "raviz_ored" ? mode : "custom";
}

std::string document_name(const Json& config) {
    const auto found = config.find("persona_template_name");
    if (found != config.end() && found->is_string() && !found->get<std::string>().empty()) {
        return found->get<std::string>();
    }
    return std::string(DEFAULT_TEMPLATE_NAME);
}

Json entry_for(const std::string& key, const Json& phrases) {
    const PhraseEvent* event = find_phrase_event(key);
    if (event == nullptr) {
        return Json{{"key", key},
                    {"description", key},
                    {"sources", Json::array()},
                    {"parameters", Json::array()},
                    {"displayHint", ""},
                    {"phrases", phrases}};
    }
    return Json{{"key", key},
                {"description", std::string(event->description)},
                {"sources", string_array(event->sources)},
                {"parameters", string_array(event->parameters)},
                {"displayHint", std::string(event->display_hint)},
                {"phrases", phrases}};
}

}  // namespace

Json build_persona_template(const Json& config_value,
                            const std::optional<std::vector<std::string>>& agent_keys) {
    const Json config = config_value.is_object() ? config_value : Json::object();
    const auto stored = config.find("dialogue_phrases");
    const Json& phrase_source = stored != config.end() ? *stored : config;
    const Json phrase_map = phrase_source.is_object() ? phrase_source : Json::object();

    const std::vector<std::string> events = phrase_keys();
    Json phrases = Json::object();
    Json entries = Json::array();
    for (const std::string& key : events) {
        const auto found = phrase_map.find(key);
        Json texts = event_phrases(found == phrase_map.end() ? nullptr : &*found);
        entries.push_back(entry_for(key, texts));
        phrases[key] = std::move(texts);
    }

    Json document = Json::object();
    document["_说明"] = persona_export_guide();
    document["template"] = TEMPLATE_VERSION;
    document["mode"] = document_mode(config);
    document["name"] = document_name(config);
    document["description"] = DOCUMENT_DESCRIPTION;
    document["variables"] = variables_member();
    document["upstream"] = upstream_member();
    document["phrases"] = std::move(phrases);
    document["entries"] = std::move(entries);
    if (agent_keys && !agent_keys->empty()) {
        Json agents = Json::object();
        for (const std::string& agent : *agent_keys) {
            if (is_blank(agent))
                continue;
            Json layer = Json::object();
            for (const std::string& key : events)
                layer[key] = Json::array();
            agents[agent] = std::move(layer);
        }
        document["agents"] = std::move(agents);
    }
    return document;
}

std::string persona_template_text(const Json& document) {
    return json::dump(document) + "\n";
}

}  // namespace pet::phrases
