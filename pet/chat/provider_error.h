// The chat client's failure: a ready Chinese text the chat window shows as
// it is, with the HTTP status when the service answered with one.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <QtCore/QByteArray>

#include "pet/base/json_dialect.h"

namespace pet::chat {

class ProviderError : public std::runtime_error {
  public:
    explicit ProviderError(const std::string& message, std::optional<int> status = std::nullopt);
    const std::string& message() const { return message_; }
    std::optional<int> status() const { return status_; }

  private:
    std::string message_;
    std::optional<int> status_;
};

// Appended to a connection failure that names TLS.
inline constexpr const char* CERT_HINT =
    "；如为代理/梯子拦截或自签名证书，可在 AI 设置中勾选\"跳过 SSL 证书验证\"后重试";

// At most this much of an error body is read.
inline constexpr int ERROR_BODY_MAX_BYTES = 2048;

// The service's reason from an error body: the message of a JSON error
// object, else the body's text collapsed and cut to 300 characters, else
// "Provider 请求失败".
std::string safe_error_detail(const QByteArray& body);

// The reason of a connection-level failure with the certificate hint when
// the reason names TLS.
std::string with_cert_hint(const std::string& reason);

// The message of a JSON error member ("error" of a reply or stream event).
std::string error_member_message(const pet::json::Json& error);

}  // namespace pet::chat
