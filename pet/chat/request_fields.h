// The parts of a chat-completion request that do not depend on the
// connection: the endpoint address, the browser-like headers and the
// thinking fields DeepSeek understands.
#pragma once

#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_settings.h"
#include "pet/net/http_stream.h"

namespace pet::chat {

// A base address containing this (lower-cased) takes the thinking field in
// "auto" mode too.
inline constexpr std::string_view DEEPSEEK_API_DOMAIN = "api.deepseek.com";

// The base address joined with the path, without doubling "/v1" or
// "/chat/completions".
std::string normalize_chat_endpoint(std::string_view base_url,
                                    std::string_view chat_path = "/v1/chat/completions");

// The headers that keep services behind a web application firewall from
// taking the client for a script, then each of `extra` added or replacing
// one (names compared without regard to case).
net::HttpHeaders build_browser_headers(const net::HttpHeaders& extra = {});

// The thinking fields to merge into a request object (an empty object when
// none). `force_disable` serves requests that must not think.
Json thinking_payload(const ProviderConfig& config, bool force_disable = false);

}  // namespace pet::chat
