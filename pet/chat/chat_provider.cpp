#include "pet/chat/chat_provider.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include <QtCore/QString>

#include "pet/base/config_value_rules.h"
#include "pet/base/json_text.h"
#include "pet/chat/request_fields.h"
#include "pet/chat/research_messages.h"
#include "pet/chat/research_prompts.h"
#include "pet/chat/sse_parser.h"
#include "pet/chat/web_research.h"

namespace pet::chat {

namespace {

// An HTTP error status with the service's reason.
struct StatusFailure {
    int status;
    std::string detail;
};

int timeout_ms(double seconds) {
    return static_cast<int>(std::clamp(seconds * 1000.0, 1.0, static_cast<double>(INT_MAX)));
}

QByteArray request_body(const Json& object) {
    return QByteArray::fromStdString(object.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Posts to the entry's endpoint; an HTTP error status becomes a
// StatusFailure carrying the body's reason. Throws net::HttpError.
std::shared_ptr<net::HttpResponse> post(const ProviderConfig& config, const Json& object,
                                        net::HttpHeaders headers, double timeout_s,
                                        const std::atomic<bool>* cancel, ResponseHolder* holder) {
    headers.emplace_back("Content-Type", "application/json");
    if (!config.api_key.empty()) {
        headers.emplace_back("Authorization",
                             QByteArray("Bearer ") + QByteArray::fromStdString(config.api_key));
    }
    net::HttpRequest request;
    request.method = "POST";
    request.url = normalize_chat_endpoint(config.base_url, config.chat_path);
    request.headers = build_browser_headers(headers);
    request.body = request_body(object);
    request.verify_tls = config.verify_ssl;
    request.connect_timeout_ms = timeout_ms(timeout_s);
    request.read_timeout_ms = timeout_ms(timeout_s);
    request.cancel = cancel;
    std::shared_ptr<net::HttpResponse> response = net::open(request);
    if (holder != nullptr) {
        holder->add(response);
    }
    const int status = response->status();
    if (status < 200 || status >= 300) {
        ClosingGuard closing{response};
        throw StatusFailure{status, safe_error_detail(read_up_to(*response, ERROR_BODY_MAX_BYTES))};
    }
    return response;
}

ProviderError as_provider_error(const net::HttpError& error) {
    if (error.kind() == net::HttpError::Kind::Connection) {
        return ProviderError("网络连接失败：" + with_cert_hint(error.what()));
    }
    return ProviderError(std::string("网络请求失败：") + error.what());
}

json::Json parse_reply(const QByteArray& body) {
    try {
        return json::parse(QString::fromUtf8(body).toStdString());
    } catch (const std::exception&) {
        throw ProviderError("Provider 返回了无效 JSON");
    }
}

JsonCompletion first_choice(const json::Json& reply) {
    if (reply.is_object()) {
        if (const auto error = reply.find("error");
            error != reply.end() && config::is_truthy(*error)) {
            throw ProviderError(error_member_message(*error));
        }
        const auto choices = reply.find("choices");
        if (choices != reply.end() && choices->is_array() && !choices->empty() &&
            (*choices)[0].is_object()) {
            const json::Json& choice = (*choices)[0];
            const auto message = choice.find("message");
            if (message != choice.end() && (message->is_object() || message->is_null())) {
                JsonCompletion completion;
                completion.message = message->is_null() ? Json::object() : *message;
                if (const auto reason = choice.find("finish_reason"); reason != choice.end()) {
                    completion.finish_reason = json_as_text(*reason);
                }
                return completion;
            }
        }
    }
    throw ProviderError("Provider 返回格式不符合 Chat Completions");
}

}  // namespace

OpenAICompatibleProvider::OpenAICompatibleProvider(ResearchTools tools)
    : tools_(std::move(tools)) {}

void OpenAICompatibleProvider::stream(const Json& messages, const ProviderConfig& config,
                                      const std::atomic<bool>& cancel, ResponseHolder* holder,
                                      const StreamSink& sink) const {
    const WebSearchSettings* web_search = config.web_search;
    if (web_search == nullptr || !web_search->enabled || cancel.load()) {
        stream_answer(messages, config, cancel, holder, sink);
        return;
    }
    const std::string notes = research(messages, config, *web_search, cancel, holder, *this, tools_,
                                       [&sink](const std::string& line) {
                                           sink(StreamEvent{"status", line});
                                       });
    if (cancel.load()) {
        return;
    }
    if (notes.empty()) {
        stream_answer(messages, config, cancel, holder, sink);
        return;
    }
    const Json informed = inject_search_context(messages, context_prompt(today_text(), notes));
    sink(StreamEvent{"status", "已获取联网资料，正在组织回答…"});
    stream_answer(informed, config, cancel, holder, sink);
}

void OpenAICompatibleProvider::stream_answer(const Json& messages, const ProviderConfig& config,
                                             const std::atomic<bool>& cancel,
                                             ResponseHolder* holder, const StreamSink& sink) const {
    Json request = {{"model", config.model},
                    {"messages", messages},
                    {"stream", true},
                    {"temperature", config.temperature},
                    {"max_tokens", config.max_tokens}};
    request.update(thinking_payload(config));

    bool reasoned = false;
    bool answered = false;
    SSEParser parser;
    try {
        const auto response = post(config, request, {{"Accept", "text/event-stream"}},
                                   config.timeout, &cancel, holder);
        ClosingGuard closing{response};
        while (!cancel.load()) {
            const QByteArray bytes = response->read(READ_CHUNK_BYTES);
            if (bytes.isEmpty()) {
                break;
            }
            for (const SseEvent& event : parser.feed_events(bytes)) {
                if (cancel.load()) {
                    return;
                }
                if (!event.reasoning.empty()) {
                    reasoned = true;
                    sink(StreamEvent{"reasoning", event.reasoning});
                }
                if (!event.content.empty()) {
                    answered = true;
                    sink(event.content);
                }
            }
            if (parser.done()) {
                break;
            }
        }
    } catch (const StatusFailure& failure) {
        throw ProviderError(failure.detail, failure.status);
    } catch (const net::HttpError& error) {
        if (cancel.load()) {
            return;  // a stop closed the response: no failure
        }
        throw as_provider_error(error);
    }
    if (reasoned && !answered && parser.finish_reason() == "length" && !cancel.load()) {
        throw ProviderError("深度思考用完了「最大输出 Token」（当前 " +
                            std::to_string(config.max_tokens) +
                            "），还没来得及给出回答。请在 AI 设置 → 生成参数里调大（建议 8192 "
                            "以上）。");
    }
}

JsonCompletion OpenAICompatibleProvider::complete_json(const Json& request,
                                                       const ProviderConfig& config,
                                                       ResponseHolder* holder,
                                                       const std::atomic<bool>* cancel) const {
    QByteArray body;
    try {
        const auto response =
            post(config, request, {{"Accept", "application/json"}}, config.timeout, cancel, holder);
        ClosingGuard closing{response};
        body = read_up_to(*response, JSON_REPLY_MAX_BYTES);
    } catch (const StatusFailure& failure) {
        throw ProviderError(failure.detail, failure.status);
    } catch (const net::HttpError& error) {
        throw as_provider_error(error);
    }
    return first_choice(parse_reply(body));
}

std::pair<bool, std::string> OpenAICompatibleProvider::test_connection(const ProviderConfig& config,
                                                                       double timeout_s) const {
    const Json request = {{"model", config.model},
                          {"messages", Json::array({{{"role", "user"}, {"content", "ping"}}})},
                          {"max_tokens", 1},
                          {"stream", false}};
    try {
        const auto response = post(config, request, {}, timeout_s, nullptr, nullptr);
        ClosingGuard closing{response};
        read_up_to(*response, TEST_REPLY_MAX_BYTES);
        return {true, "连接成功（HTTP " + std::to_string(response->status()) + "）"};
    } catch (const StatusFailure& failure) {
        const std::string status = std::to_string(failure.status);
        const bool refused = failure.status == 401 || failure.status == 403;
        return {false, (refused ? "认证失败（HTTP " : "请求失败（HTTP ") + status + "）：" +
                           failure.detail};
    } catch (const net::HttpError& error) {
        return {false, as_provider_error(error).message()};
    }
}

}  // namespace pet::chat
