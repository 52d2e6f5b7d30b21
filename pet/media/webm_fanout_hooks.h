// The hooks through which the process-wide decode hub shares one clip's
// decoder with other clips of the same animation. The hub provides them;
// the clip only consumes them.
#pragma once

#include <memory>
#include <string>

#include <QByteArray>

namespace pet::media {

// Receives every frame the publishing clip's own decoder produces, on its
// reader thread. Looked up anew per frame, so a replaced sink gets the
// following frames.
class PublishSink {
  public:
    virtual ~PublishSink() = default;
    virtual void on_frame(const QByteArray& frame, int source_index) = 0;
};

struct FeedPoll {
    // "frame", "end", "abort", or anything else for nothing yet.
    std::string kind;
    QByteArray frame;
    int source_index = 0;
    std::string reason;  // for "abort": "handover", "disband", "stop_all", "watchdog"
};

// A granted subscription.
class FeedSession {
  public:
    virtual ~FeedSession() = default;
    virtual FeedPoll poll() = 0;  // never blocks
    virtual void reset_stall() {}
    virtual void close() = 0;
};

// A request for a subscription, waiting for the hub's grant.
class FeedSource {
  public:
    virtual ~FeedSource() = default;
    // Longest wait for the grant in ms; 0 for the clip's default.
    virtual int budget_ms() const { return 0; }
    virtual bool ready() const = 0;
    // The session once ready; null when refused.
    virtual std::shared_ptr<FeedSession> result() = 0;
    // Gives the request up; repeatable.
    virtual void expire() = 0;
};

}  // namespace pet::media
