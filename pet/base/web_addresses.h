// The web pages the program opens outside itself (the project's pages, the
// browser entry of quick launch, the DeepSeek web chat). They are settings
// with defaults, kept as one configuration group; a stored address is only
// ever opened when it is a plain http or https address, so a hand-edited
// file cannot turn a menu entry into a local program start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet {

using pet::json::Json;

inline constexpr std::string_view WEB_ADDRESSES_KEY = "web_addresses";
inline constexpr std::string_view PROJECT_REPO_FIELD = "project_repo";
inline constexpr std::string_view PROJECT_DOWNLOAD_FIELD = "project_download";
inline constexpr std::string_view BROWSER_HOME_FIELD = "browser_home";
inline constexpr std::string_view DEEPSEEK_CHAT_FIELD = "deepseek_chat";
inline constexpr int WEB_ADDRESS_MAX_CHARS = 2048;

// Every field with its default, in a fixed order.
Json web_addresses_defaults();

// The trimmed text when it is an http or https address with a host and at
// most WEB_ADDRESS_MAX_CHARS characters; nothing otherwise.
std::optional<std::string> accepted_web_address(const Json& value);

// The field of a stored group when accepted, else its default (the empty
// text for a field that has none).
std::string web_address(const Json& group, std::string_view field);

}  // namespace pet
