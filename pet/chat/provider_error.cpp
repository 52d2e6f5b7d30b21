#include "pet/chat/provider_error.h"

#include <QtCore/QString>

#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"

namespace pet::chat {

namespace {

constexpr int PLAIN_DETAIL_MAX_CHARS = 300;

std::string error_text(const std::string& message, std::optional<int> status) {
    return status ? "HTTP " + std::to_string(*status) + ": " + message : message;
}

std::string message_or(const json::Json& object, const char* fallback) {
    const auto found = object.find("message");
    if (found == object.end()) {
        return fallback;
    }
    std::string text = json_as_text(*found);
    return text.empty() ? std::string(fallback) : text;
}

}  // namespace

ProviderError::ProviderError(const std::string& message, std::optional<int> status)
    : std::runtime_error(error_text(message, status)), message_(message), status_(status) {}

std::string safe_error_detail(const QByteArray& body) {
    const QString text = QString::fromUtf8(body.left(ERROR_BODY_MAX_BYTES));
    try {
        const json::Json document = json::parse(text.toStdString());
        if (document.is_object()) {
            const auto error = document.find("error");
            if (error != document.end() && error->is_object()) {
                return message_or(*error, "Provider 请求失败");
            }
        }
    } catch (const std::exception&) {
        // Not JSON: the plain text below.
    }
    const QString plain = text::left_chars(text.simplified(), PLAIN_DETAIL_MAX_CHARS);
    return plain.isEmpty() ? std::string("Provider 请求失败") : plain.toStdString();
}

std::string with_cert_hint(const std::string& reason) {
    const QString lowered = QString::fromStdString(reason).toLower();
    const bool names_tls =
        lowered.contains("ssl") || lowered.contains("certificate") || lowered.contains("tls");
    return names_tls ? reason + CERT_HINT : reason;
}

std::string error_member_message(const json::Json& error) {
    return error.is_object() ? message_or(error, "Provider 返回错误") : json_as_text(error);
}

}  // namespace pet::chat
