#include "pet/vision/vision_request.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <thread>

#include "pet/base/json_text.h"
#include "pet/chat/provider_error.h"
#include "pet/chat/request_fields.h"
#include "pet/chat/response_holder.h"
#include "pet/chat/secret_store.h"
#include "pet/net/http_stream.h"
#include "pet/vision/vision_model.h"

namespace pet::vision {

namespace {

constexpr qsizetype REPLY_MAX_BYTES = 4194304;

std::string lower(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string base_address(const chat::ProviderConfig& provider) {
    if (provider.vision_same_as_chat || trimmed(provider.vision_base_url).empty()) {
        return provider.base_url;
    }
    return provider.vision_base_url;
}

// The chat key never goes to a separate vision endpoint.
std::string request_key(const chat::ProviderConfig& provider,
                        const VisionEnvironment& environment) {
    if (provider.vision_same_as_chat) {
        return provider.api_key;
    }
    std::string key = provider.vision_api_key;
    if (key.empty() && !provider.vision_api_key_ref.empty() && environment.stored_key) {
        key = environment.stored_key(provider.vision_api_key_ref);
    }
    if (key.empty()) {
        throw VisionError(VISION_NO_KEY_TEXT);
    }
    return key;
}

json::Json screenshot_messages(const QByteArray& jpeg, const VisionAsk& ask) {
    const std::string text = ask.user_text ? *ask.user_text : default_user_text(ask);
    const std::string url = "data:image/jpeg;base64," + jpeg.toBase64().toStdString();
    return json::Json::array({{{"role", "system"}, {"content", ask.system_prompt}},
                              {{"role", "user"},
                               {"content", json::Json::array({{{"type", "text"}, {"text", text}},
                                                              {{"type", "image_url"},
                                                               {"image_url", {{"url", url}}}}})}}});
}

std::string content_text(const json::Json& content) {
    if (content.is_string()) {
        return content.get<std::string>();
    }
    std::string text;
    if (content.is_array()) {
        for (const json::Json& part : content) {
            if (part.is_object() && part.value("type", json::Json()) == "text") {
                const auto piece = part.find("text");
                if (piece != part.end()) {
                    text += json_as_text(*piece);
                }
            }
        }
    }
    return text;
}

std::string reply_text(const json::Json& reply) {
    const json::Json* choices = nullptr;
    if (reply.is_object()) {
        if (const auto found = reply.find("choices");
            found != reply.end() && found->is_array() && !found->empty()) {
            choices = &*found;
        }
    }
    if (choices == nullptr) {
        throw VisionError(VISION_NO_CHOICES_TEXT);
    }
    const json::Json& choice = (*choices)[0];
    json::Json message = json::Json::object();
    std::string finish_reason;
    if (choice.is_object()) {
        if (const auto found = choice.find("message");
            found != choice.end() && found->is_object()) {
            message = *found;
        }
        if (const auto found = choice.find("finish_reason"); found != choice.end()) {
            finish_reason = json_as_text(*found);
        }
    }
    const auto content = message.find("content");
    const std::string text =
        trimmed(content != message.end() ? content_text(*content) : std::string());
    if (!text.empty()) {
        return text;
    }
    const auto reasoning = message.find("reasoning_content");
    if (finish_reason == "length" && reasoning != message.end() &&
        !json_as_text(*reasoning).empty() && !reasoning->is_null()) {
        throw VisionError(VISION_OVERTHOUGHT_TEXT);
    }
    throw VisionError(VISION_EMPTY_TEXT);
}

}  // namespace

VisionEnvironment system_vision_environment() {
    VisionEnvironment environment;
    environment.sleep = [](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    };
    environment.stored_key = [](const std::string& ref) { return chat::SecretStore().get(ref); };
    return environment;
}

std::string default_user_text(const VisionAsk& ask) {
    std::string text =
        "（参考元数据：主人当前前台应用为 " +
        (ask.app_info.empty() ? std::string("（拿不到前台窗口信息）") : ask.app_info) +
        "）\n"
        "这是主人当前的屏幕截图。用你的人设口吻回应一两句就好（关心、吐槽、好奇都可以"
        "）。请主要根据画面里正在发生的事情来回应；窗口标题只是参考信息，不要逐字念出，"
        "更不要只围绕标题发挥；也不要把画面内容逐条罗列出来。";
    if (!ask.memory_context.empty()) {
        text += "\n（陪伴记忆：" + ask.memory_context + "）";
    }
    text += "\n（身份提示：画面边缘或角落里如果有一个动漫风格的桌面宠物形象，那就是你自己";
    if (!ask.pet_name.empty()) {
        text += "「" + ask.pet_name + "」";
    }
    text +=
        "——你在主人桌面上的化身。请以第一人称自然看待它（比如\"我在你桌面上呢\"），"
        "不要说成陌生软件或与己无关的角色。）";
    return text;
}

json::Json vision_request_body(const chat::ProviderConfig& provider, const json::Json& messages) {
    const std::string model = resolve_vision_model(provider);
    json::Json body = {{"model", model},
                       {"messages", messages},
                       {"stream", false},
                       {"temperature", provider.temperature},
                       {"max_tokens", std::clamp<long long>(provider.max_tokens, 4096, 8192)}};
    if (lower(model).rfind("deepseek", 0) == 0 &&
        lower(base_address(provider)).find("deepseek") != std::string::npos) {
        body["thinking"] = {{"type", "disabled"}};
    }
    return body;
}

std::string post_vision_request(const QByteArray& jpeg, const chat::ProviderConfig& provider,
                                const VisionAsk& ask, const VisionEnvironment& environment) {
    const std::string base = base_address(provider);
    const json::Json messages = ask.messages ? *ask.messages : screenshot_messages(jpeg, ask);
    const json::Json body = vision_request_body(provider, messages);
    const std::string key = request_key(provider, environment);

    net::HttpHeaders extra = {{"Content-Type", "application/json"}};
    if (!key.empty()) {
        extra.emplace_back("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(key));
    }
    net::HttpRequest request;
    request.method = "POST";
    request.url = chat::normalize_chat_endpoint(base, provider.chat_path);
    request.headers = chat::build_browser_headers(extra);
    request.body =
        QByteArray::fromStdString(body.dump(-1, ' ', false, json::Json::error_handler_t::replace));
    request.verify_tls = provider.verify_ssl;
    const double timeout_s = std::max(provider.timeout, VISION_MIN_TIMEOUT_S);
    const int timeout_ms = int(std::clamp(timeout_s * 1000.0, 1.0, static_cast<double>(INT_MAX)));
    request.connect_timeout_ms = timeout_ms;
    request.read_timeout_ms = timeout_ms;

    const auto wait = [&](double seconds) {
        if (environment.sleep) {
            environment.sleep(seconds);
        }
    };
    std::string last_failure;
    QByteArray reply;
    bool answered = false;
    for (int attempt = 1; attempt <= VISION_ATTEMPTS && !answered; ++attempt) {
        if (ask.budget && !ask.budget()) {
            throw VisionError(VISION_BUDGET_TEXT);
        }
        int status = 0;
        QByteArray detail;
        try {
            const std::shared_ptr<net::HttpResponse> response = net::open(request);
            chat::ClosingGuard closing{response};
            status = response->status();
            if (status >= 200 && status < 300) {
                reply = chat::read_up_to(*response, REPLY_MAX_BYTES);
                answered = true;
                break;
            }
            detail = chat::read_up_to(*response, chat::ERROR_BODY_MAX_BYTES);
        } catch (const net::HttpError& error) {
            last_failure = error.what();
            if (attempt < VISION_ATTEMPTS) {
                wait(VISION_CONNECTION_WAIT_S);
            }
            continue;
        }
        if (status == 429 && attempt == 1) {
            wait(VISION_RATE_LIMIT_WAIT_S);
            continue;
        }
        throw VisionError(chat::safe_error_detail(detail));
    }
    if (!answered) {
        throw VisionError("网络连接失败：" + last_failure);
    }
    json::Json parsed;
    try {
        parsed = json::parse(QString::fromUtf8(reply).toStdString());
    } catch (const std::exception& error) {
        throw VisionError(std::string("视觉模型返回了无效 JSON：") + error.what());
    }
    return reply_text(parsed);
}

std::string ask_about_screen(const QByteArray& jpeg, const std::string& app_info,
                             const std::string& system_prompt, const chat::ProviderConfig& provider,
                             const std::string& pet_name,
                             const std::optional<std::string>& user_text,
                             const VisionEnvironment& environment) {
    VisionAsk ask;
    ask.app_info = app_info;
    ask.system_prompt = system_prompt;
    ask.pet_name = pet_name;
    ask.user_text = user_text;
    return post_vision_request(jpeg, provider, ask, environment);
}

}  // namespace pet::vision
