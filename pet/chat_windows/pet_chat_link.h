// Mirrors a chat turn's progress on the pet: thinking, the first words of
// the answer, success or the failure, through the host's chat status.
// A host without one shows nothing.
#pragma once

#include <QtCore/QString>

namespace pet::chat_windows {

class ChatPetHost;

inline constexpr int PET_LINK_STREAM_CHARS = 60;
inline constexpr int PET_LINK_ERROR_CHARS = 80;

class PetChatLink {
  public:
    explicit PetChatLink(ChatPetHost* host = nullptr) : host_(host) {}

    ChatPetHost* pet_window() const { return host_; }
    void set_window(ChatPetHost* host) { host_ = host; }

    void thinking();
    void streaming(const QString& text);
    void success();
    void error(const QString& text);

  private:
    void send(const QString& state, const QString& text);

    ChatPetHost* host_;
};

}  // namespace pet::chat_windows
