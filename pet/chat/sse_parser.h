// The server-sent events of a streamed chat completion, cut from the bytes
// as they arrive. Memory is bounded: a stream that never separates its
// events fails instead of growing the buffer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QtCore/QByteArray>

namespace pet::chat {

// The first choice of one event.
struct SseEvent {
    std::string content;
    std::string reasoning;
    std::string finish_reason;
};

class SSEParser {
  public:
    // Unseparated stream data beyond this fails the stream.
    static constexpr qsizetype MAX_BUFFER_BYTES = 1048576;

    // Appends the bytes of one read and gives the events completed by them,
    // in order. Throws ProviderError for an overfull buffer, invalid JSON
    // or an error object.
    std::vector<SseEvent> feed_events(const QByteArray& bytes);

    // The end marker "[DONE]" arrived.
    bool done() const { return done_; }
    // The last non-empty finish reason seen.
    const std::optional<std::string>& finish_reason() const { return finish_reason_; }

  private:
    QByteArray buffer_;
    qsizetype scanned_ = 0;  // the buffer's front holds no separator up to here
    bool done_ = false;
    std::optional<std::string> finish_reason_;
};

}  // namespace pet::chat
