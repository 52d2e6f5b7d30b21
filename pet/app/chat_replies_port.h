// The chat port over the chat engine: it hands the dynamic island's
// listener to the process-wide list of finished replies and takes it off
// at quit, where it also writes the chat memory's pending recall hits. Its
// other calls stay the stand-in's until the chat windows come.
#pragma once

#include <functional>
#include <string>

#include "pet/app/app_services.h"
#include "pet/chat/chat_service.h"

namespace pet::app {

class ChatRepliesPort final : public ChatPort {
  public:
    // One listener at a time: a second replaces the first.
    void subscribe_replies(std::function<void(const std::string&)> listener);
    void remove_reply_listener() override;
    // Hits still inside their debounce would die with the writer threads.
    void flush_memory_hits(double budget_s) override;

  private:
    chat::FinishedListener listener_;
};

}  // namespace pet::app
