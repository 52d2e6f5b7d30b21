#include "pet/app/chat_reply_voice.h"

#include "pet/chat/chat_reply_reader.h"

namespace pet::app {

namespace {

class ChatReplyVoice final : public voice::ChatReplyReader {
  public:
    explicit ChatReplyVoice(chat::ChatReplyReader::Hooks hooks) : reader_(std::move(hooks)) {}
    void start() override { reader_.start(); }
    void stop() override { reader_.stop(); }

  private:
    chat::ChatReplyReader reader_;
};

}  // namespace

std::unique_ptr<voice::ChatReplyReader> make_chat_reply_reader(voice::ChatReplyReaderHooks hooks) {
    chat::ChatReplyReader::Hooks reader;
    reader.speak = std::move(hooks.speak);
    reader.channel_idle = std::move(hooks.channel_idle);
    reader.enabled = std::move(hooks.enabled);
    return std::make_unique<ChatReplyVoice>(std::move(reader));
}

}  // namespace pet::app
