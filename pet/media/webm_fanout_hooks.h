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

enum class FeedKind { Nothing, Frame, End, Abort };

// Why the hub aborted a feed. A handover or a disband is part of the design
// (the clip decodes on its own again); the others mean the feed failed.
enum class FeedAbortReason { None, Handover, Disband, StopAll, Watchdog };

// The word the logs use for the reason ("handover", "disband", …).
inline const char* feed_abort_word(FeedAbortReason reason) {
    switch (reason) {
        case FeedAbortReason::Handover:
            return "handover";
        case FeedAbortReason::Disband:
            return "disband";
        case FeedAbortReason::StopAll:
            return "stop_all";
        case FeedAbortReason::Watchdog:
            return "watchdog";
        case FeedAbortReason::None:
            break;
    }
    return "";
}

struct FeedPoll {
    FeedKind kind = FeedKind::Nothing;
    QByteArray frame;
    int source_index = 0;
    FeedAbortReason reason = FeedAbortReason::None;  // for Abort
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
