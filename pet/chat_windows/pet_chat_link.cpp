#include "pet/chat_windows/pet_chat_link.h"

#include "pet/base/text_chars.h"
#include "pet/chat_windows/chat_pet_host.h"

namespace pet::chat_windows {

void PetChatLink::thinking() {
    send(QStringLiteral("thinking"), QStringLiteral("正在想怎么回答…"));
}

void PetChatLink::streaming(const QString& text) {
    send(QStringLiteral("streaming"), text::left_chars(text, PET_LINK_STREAM_CHARS));
}

void PetChatLink::success() {
    send(QStringLiteral("success"), QString());
}

void PetChatLink::error(const QString& text) {
    send(QStringLiteral("error"), text::left_chars(text, PET_LINK_ERROR_CHARS));
}

void PetChatLink::send(const QString& state, const QString& text) {
    if (host_ != nullptr && host_->shows_chat_status())
        host_->set_chat_status(state, text);
}

}  // namespace pet::chat_windows
