// The vision request: one non-streaming chat completion that sends a
// screenshot to the chat entry's endpoint, or to a separate vision
// endpoint, and gives back a short reply in the pet's persona. Blocks for
// up to three attempts and the waits between them: worker threads only.
#pragma once

#include <QByteArray>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_settings.h"

namespace pet::vision {

// A failed vision request; the message is a short Chinese text for the user.
class VisionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* VISION_NO_KEY_TEXT = "独立视觉服务未配置 API Key";
inline constexpr const char* VISION_BUDGET_TEXT = "每日请求上限已到，今天先陪你到这儿了";
inline constexpr const char* VISION_NO_CHOICES_TEXT = "视觉模型没说话（无 choices）";
inline constexpr const char* VISION_EMPTY_TEXT = "视觉模型没说话（空回复）";
inline constexpr const char* VISION_OVERTHOUGHT_TEXT =
    "她想太多把话噎住了（思考超 token），再点一次试试";

inline constexpr int VISION_ATTEMPTS = 3;
inline constexpr double VISION_RATE_LIMIT_WAIT_S = 2.0;
inline constexpr double VISION_CONNECTION_WAIT_S = 1.0;
inline constexpr double VISION_MIN_TIMEOUT_S = 60.0;

struct VisionAsk {
    std::string app_info;
    std::string system_prompt;
    std::string memory_context;
    std::string pet_name;
    // Replaces the whole default user text.
    std::optional<std::string> user_text;
    // Caller-built messages, sent unchanged instead of the screenshot's.
    std::optional<json::Json> messages;
    // Asked before every attempt; false ends the request.
    std::function<bool()> budget;
};

// What a request reaches besides the network; tests replace both.
struct VisionEnvironment {
    // Waits between attempts (seconds).
    std::function<void(double)> sleep;
    // The credential store's value under a reference.
    std::function<std::string(const std::string&)> stored_key;
};

// The default environment: a real sleep and the system's credential store.
VisionEnvironment system_vision_environment();

// The user text of a screenshot request without a caller's own text.
std::string default_user_text(const VisionAsk& ask);

// The request body (members in the order the services expect).
json::Json vision_request_body(const chat::ProviderConfig& provider, const json::Json& messages);

// The request. Throws VisionError.
std::string post_vision_request(const QByteArray& jpeg, const chat::ProviderConfig& provider,
                                const VisionAsk& ask,
                                const VisionEnvironment& environment = system_vision_environment());

// The look at the screen: a request without memory context and budget.
std::string ask_about_screen(const QByteArray& jpeg, const std::string& app_info,
                             const std::string& system_prompt, const chat::ProviderConfig& provider,
                             const std::string& pet_name = {},
                             const std::optional<std::string>& user_text = std::nullopt,
                             const VisionEnvironment& environment = system_vision_environment());

}  // namespace pet::vision
