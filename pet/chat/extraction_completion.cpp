#include "pet/chat/extraction_completion.h"

#include "pet/base/json_text.h"
#include "pet/base/logging.h"
#include "pet/chat/memory_ops_parse.h"
#include "pet/chat/request_fields.h"
#include "pet/chat/utf8_chars.h"

namespace pet::chat {

using pet::json::Json;

Json extraction_messages(const std::vector<ExtractionTurn>& turns, const std::string& existing) {
    return Json::array({{{"role", "system"}, {"content", std::string(EXTRACT_SYSTEM_PROMPT)}},
                        {{"role", "user"},
                         {"content", extraction_request(extraction_dialogue(turns), existing)}}});
}

Json extraction_request_body(const Json& messages, const ProviderConfig& config) {
    Json body = {{"model", config.model},
                 {"messages", messages},
                 {"stream", false},
                 {"max_tokens", EXTRACT_MAX_TOKENS},
                 {"temperature", EXTRACT_TEMPERATURE}};
    body.update(thinking_payload(config, true));
    return body;
}

std::string complete_extraction(const OpenAICompatibleProvider& provider,
                                const ProviderConfig& config, const Json& messages,
                                ResponseHolder* holder, const std::atomic<bool>* cancel) {
    const JsonCompletion completion =
        provider.complete_json(extraction_request_body(messages, config), config, holder, cancel);
    if (completion.finish_reason == "length") {
        log::warning("记忆提炼输出被 max_tokens 截断，本批可能丢失");
    }
    const Json* content = pet::json::member(completion.message, "content");
    const std::string text = content == nullptr ? std::string() : json_as_text(*content);
    return utf8_first_chars(text, EXTRACT_OUTPUT_MAX_CHARS);
}

}  // namespace pet::chat
