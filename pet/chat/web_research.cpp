#include "pet/chat/web_research.h"

#include <algorithm>

#include <QtCore/QString>

#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"
#include "pet/chat/chat_provider.h"
#include "pet/chat/request_fields.h"
#include "pet/chat/research_messages.h"
#include "pet/chat/research_prompts.h"

namespace pet::chat {

namespace {

using pet::json::Json;

// Indents a step's outcome under its line.
constexpr const char* IDEOGRAPHIC_SPACE = "\u3000";

constexpr long long PLANNER_MAX_TOKENS = 1024;
constexpr double PLANNER_TEMPERATURE = 0.3;

std::string argument_text(const Json& arguments, const char* name) {
    if (!arguments.is_object()) {
        return {};
    }
    const auto found = arguments.find(name);
    return found == arguments.end() ? std::string() : text::trimmed(json_as_text(*found));
}

// A step's line goes out at once: the one before a slow search is what
// the user sees while it runs.
void say(ToolRun& run, const StatusSink& status, const std::string& line) {
    run.status_lines.push_back(line);
    if (status) {
        status(line);
    }
}

ToolRun run_search(const std::string& query, const WebSearchSettings& settings,
                   const ResearchTools& tools, const ToolCallContext& context,
                   const StatusSink& status) {
    ToolRun run;
    say(run, status, "🔍 正在搜索：" + query);
    try {
        const std::vector<SearchResult> results = tools.search(query, settings, context);
        run.result = format_results(query, results);
        run.succeeded = !results.empty();
        say(run, status,
            std::string(IDEOGRAPHIC_SPACE) + "找到 " + std::to_string(results.size()) + " 条结果");
    } catch (const std::exception& failure) {
        run.result = "搜索「" + query + "」失败：" + failure.what();
        say(run, status, IDEOGRAPHIC_SPACE + run.result);
    }
    return run;
}

ToolRun run_fetch(const std::string& address, const ResearchTools& tools,
                  const ToolCallContext& context, const StatusSink& status) {
    ToolRun run;
    say(run, status, "📄 正在阅读：" + address);
    try {
        run.result = "网页 " + address + " 的内容：\n" + tools.fetch_page_text(address, context);
        run.succeeded = true;
    } catch (const std::exception& failure) {
        run.result = "读取网页 " + address + " 失败：" + failure.what();
        say(run, status, IDEOGRAPHIC_SPACE + run.result);
    }
    return run;
}

// The call's arguments: an object, else null (missing or empty counts as
// no arguments at all).
Json parse_arguments(const Json& function) {
    const auto found = function.find("arguments");
    if (found == function.end() || found->is_null()) {
        return Json::object();
    }
    if (!found->is_string()) {
        return nullptr;
    }
    const std::string text = found->get<std::string>();
    if (text.empty()) {
        return Json::object();
    }
    try {
        Json value = pet::json::parse(text);
        return value.is_object() ? value : Json(nullptr);
    } catch (const std::exception&) {
        return nullptr;
    }
}

Json usable_tool_calls(const Json& message) {
    Json kept = Json::array();
    const auto calls = message.find("tool_calls");
    if (calls == message.end() || !calls->is_array()) {
        return kept;
    }
    for (const Json& call : *calls) {
        if (kept.size() == MAX_CALLS_PER_ROUND) {
            break;
        }
        if (call.is_object()) {
            const auto function = call.find("function");
            if (function != call.end() && function->is_object()) {
                kept.push_back(call);
            }
        }
    }
    return kept;
}

Json assistant_turn(const Json& message, const Json& calls) {
    const auto content = message.find("content");
    Json turn = {{"role", "assistant"},
                 {"content", content == message.end() || content->is_null() ? Json("") : *content},
                 {"tool_calls", calls}};
    if (const auto reasoning = message.find("reasoning_content");
        reasoning != message.end() && !json_as_text(*reasoning).empty()) {
        turn["reasoning_content"] = *reasoning;
    }
    return turn;
}

std::string member_text(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? std::string() : json_as_text(*found);
}

// The notes gathered so far, counted in characters.
class Notes {
  public:
    void add(const std::string& text) {
        const qsizetype free = MAX_NOTES_CHARS - used_;
        if (free <= 0) {
            return;
        }
        const QString piece = text::left_chars(QString::fromStdString(text), free);
        used_ += text::char_count(piece);
        pieces_.push_back(piece.toStdString());
    }

    std::string joined() const {
        std::string all;
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            all += (i == 0 ? "" : NOTES_SEPARATOR) + pieces_[i];
        }
        return all;
    }

  private:
    std::vector<std::string> pieces_;
    qsizetype used_ = 0;
};

}  // namespace

ToolRun run_tool(const std::string& name, const Json& arguments, const WebSearchSettings& settings,
                 const ResearchTools& tools, const ToolCallContext& context,
                 const StatusSink& status) {
    if (name == "web_search") {
        return run_search(argument_text(arguments, "query"), settings, tools, context, status);
    }
    if (name == "fetch_url" && settings.fetch_pages) {
        return run_fetch(argument_text(arguments, "url"), tools, context, status);
    }
    return {"未知工具：" + name, false, {}};
}

std::string research(const Json& messages, const ProviderConfig& config,
                     const WebSearchSettings& settings, const std::atomic<bool>& cancel,
                     ResponseHolder* holder, const OpenAICompatibleProvider& planner,
                     const ResearchTools& tools, const StatusSink& status) {
    const Json dialogue = recent_dialogue(messages);
    if (dialogue.empty()) {
        return {};
    }
    Json conversation =
        Json::array({{{"role", "system"}, {"content", planner_prompt(today_text())}}});
    conversation.insert(conversation.end(), dialogue.begin(), dialogue.end());
    const ToolCallContext context{
        std::clamp(config.timeout, TOOL_TIMEOUT_MIN_S, TOOL_TIMEOUT_MAX_S), config.verify_ssl,
        WebRequestControl{&cancel, holder}};

    status("正在判断是否需要联网…");
    Notes notes;
    bool searched = false;
    for (int round = 0; round < MAX_RESEARCH_ROUNDS; ++round) {
        if (cancel.load()) {
            return {};
        }
        Json request = {{"model", config.model},
                        {"messages", conversation},
                        {"tools", web_tools(settings.fetch_pages)},
                        {"tool_choice", "auto"},
                        {"stream", false},
                        {"max_tokens", PLANNER_MAX_TOKENS},
                        {"temperature", PLANNER_TEMPERATURE}};
        request.update(thinking_payload(config, true));
        JsonCompletion reply;
        try {
            reply = planner.complete_json(request, config, holder);
        } catch (const std::exception& failure) {
            if (cancel.load()) {
                return {};
            }
            if (round == 0) {
                status(std::string("联网检索不可用（") + failure.what() + "），将直接回答");
                return {};
            }
            break;
        }
        const Json calls = usable_tool_calls(reply.message);
        if (calls.empty()) {
            break;
        }
        searched = true;
        conversation.push_back(assistant_turn(reply.message, calls));
        for (const Json& call : calls) {
            if (cancel.load()) {
                return {};
            }
            const Json& function = call["function"];
            const ToolRun run = run_tool(member_text(function, "name"), parse_arguments(function),
                                         settings, tools, context, status);
            if (run.succeeded) {
                notes.add(run.result);
            }
            conversation.push_back({{"role", "tool"},
                                    {"tool_call_id", member_text(call, "id")},
                                    {"content", run.result}});
        }
    }
    if (!searched) {
        status("无需联网，直接回答");
    }
    return notes.joined();
}

}  // namespace pet::chat
