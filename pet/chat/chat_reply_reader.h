// Reads finished chat replies aloud, one sentence at a time, through the
// process's one voice channel. The channel keeps a single waiting request
// and a newer one replaces it, so a sentence is handed over only while the
// channel is idle; the reader re-checks every interval while sentences
// wait and holds no timer when it has nothing to read. GUI thread only.
#pragma once

#include <QtCore/QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "pet/chat/chat_service.h"
#include "pet/chat/speech_text.h"

namespace pet::chat {

inline constexpr int PUMP_INTERVAL_MS = 250;

class ChatReplyReader {
  public:
    struct Hooks {
        // Hands one sentence to the voice channel.
        std::function<bool(const std::string& sentence)> speak;
        std::function<bool()> channel_idle;
        // The read-aloud switch, read afresh at every step.
        std::function<bool()> enabled;
        // A one-shot delayed call; empty: a Qt single-shot timer.
        std::function<void(int ms, std::function<void()> call)> schedule;
    };

    explicit ChatReplyReader(Hooks hooks, int interval_ms = PUMP_INTERVAL_MS,
                             int max_chars = MAX_SENTENCE_CHARS);
    // Stops: no pump scheduled before runs afterwards.
    ~ChatReplyReader();
    ChatReplyReader(const ChatReplyReader&) = delete;
    ChatReplyReader& operator=(const ChatReplyReader&) = delete;

    // Subscribes to every finished reply; false when it was already.
    bool start();
    // Unsubscribes, empties the queue and voids every scheduled pump. A
    // sentence already handed over is the channel's.
    void stop();
    // A finished reply: replaces what is left of the previous one.
    void feed(const std::string& reply);
    void pump();

    // An unreadable switch counts as off: reading aloud interrupts.
    bool enabled() const;
    int pending() const { return int(queue_.size()); }
    bool subscribed() const { return subscribed_; }

  private:
    void schedule_pump();

    Hooks hooks_;
    int interval_ms_;
    int max_chars_;
    std::deque<QString> queue_;
    bool subscribed_ = false;
    bool pump_scheduled_ = false;
    std::uint64_t generation_ = 0;
    FinishedListener listener_;
    // Delayed pumps hold it weakly: one that fires after the reader is gone
    // does nothing.
    std::shared_ptr<ChatReplyReader*> self_;
};

}  // namespace pet::chat
