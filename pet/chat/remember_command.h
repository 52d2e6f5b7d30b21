// "记住：…" typed into a chat: a remember command instead of a message.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pet::chat {

// Tested in this order; each comes with the full-width and the ASCII colon.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 8> REMEMBER_PREFIXES = {{
    {"记住偏好：", "user"},
    {"记住偏好:", "user"},
    {"记住教训：", "lesson"},
    {"记住教训:", "lesson"},
    {"记住话题：", "topic"},
    {"记住话题:", "topic"},
    {"记住：", "fact"},
    {"记住:", "fact"},
}};

// The body of a command (possibly empty: the prefix alone) and the layer
// its prefix names.
struct RememberCommand {
    std::string body;
    std::string layer;
};

// Nothing for a text that does not begin, once stripped, with a prefix.
std::optional<RememberCommand> parse_remember_command(std::string_view text);

}  // namespace pet::chat
