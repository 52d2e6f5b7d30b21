#include "pet/chat/remember_command.h"

#include "pet/base/text_chars.h"

namespace pet::chat {

std::optional<RememberCommand> parse_remember_command(std::string_view text) {
    const std::string stripped = text::trimmed(text);
    for (const auto& [prefix, layer] : REMEMBER_PREFIXES) {
        if (std::string_view(stripped).starts_with(prefix)) {
            return RememberCommand{text::trimmed(std::string_view(stripped).substr(prefix.size())),
                                   std::string(layer)};
        }
    }
    return std::nullopt;
}

}  // namespace pet::chat
