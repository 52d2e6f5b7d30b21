// One decoder for every legacy window that shows the same idle animation at
// the same speed. The first clip to start an asset publishes: its reader
// hands each decoded frame to the source's sink, which copies the reference
// into a ring per subscriber; every later clip subscribes and its reader
// takes frames from its ring instead of starting a decoder. When the
// publisher leaves, mid-play or after its play, the oldest subscriber takes
// over; any failed feed sends its subscriber back to its own decoder from
// frame 0.
//
// One hub per process, held by the application shell. Every operation here
// runs on the GUI thread and never touches a frame; the threads meet only
// in the sink, rings and sessions (fanout_feed.h), which carry their own
// locks. So the hub's own state (the sources, their subscriptions and the
// clips' hooks and pace) needs no lock.
//
// While a source has subscribers the hub owns its publisher's decode pace:
// the divisor is the smallest one any of the windows wished for, so sharing
// never lowers the frame rate a window asked for. The pace goes back to the
// window when the source is released or the publisher role moves on.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QString>

#include "pet/media/fanout_feed.h"

namespace pet::media {

class Clip;
class WebMClip;

// Playback speeds further apart than this are not shared.
inline constexpr double SPEED_EPSILON = 1e-06;

enum class ShareRole { Local, Publish, Feed };

// What the hub holds for one asset, for diagnostics and tests.
struct FanoutSourceState {
    const Clip* publisher = nullptr;
    std::vector<const Clip*> subscribers;  // oldest first
};

class DecodeFanoutHub {
  public:
    // Switched off (experimental_shared_decode false), every start answers
    // Local and every other call does nothing. `clock` drives the feeds'
    // watchdogs (steady clock when empty).
    explicit DecodeFanoutHub(bool enabled = true, FanoutClock clock = {});
    ~DecodeFanoutHub();
    DecodeFanoutHub(const DecodeFanoutHub&) = delete;
    DecodeFanoutHub& operator=(const DecodeFanoutHub&) = delete;

    bool enabled() const { return enabled_; }

    // Just before a window starts a shareable clip. `path` names the asset
    // when given, else the clip's own path.
    ShareRole shareable_start(const QString& name, Clip* clip,
                              const std::optional<QString>& path = std::nullopt);
    // When a shareable clip stops, is switched away from or was refused;
    // `natural` tells whether its play ended by itself; a publisher hands
    // over either way. Repeatable.
    void shareable_end(const QString& name, Clip* clip, bool natural = true);
    // The decode divisor a window wishes for its clip (every frame).
    void report_desired_throttle(Clip* clip, int divisor);
    // A window detaches, or its pet closes: the hub belongs to the process,
    // so neither changes anything.
    void unbind() {}
    void shutdown() {}
    // At process exit, after every pet has quit. Repeatable.
    void stop_all();

    std::optional<FanoutSourceState> source_state(const QString& asset) const;

  private:
    struct Subscription {
        QPointer<WebMClip> movie;
        QString name;
        std::shared_ptr<FanoutRing> ring;
        std::shared_ptr<FanoutFeedSession> session;
        std::shared_ptr<FanoutFeed> feed;
        int desired = 1;
    };
    struct Source {
        QString asset;
        QString name;
        QPointer<WebMClip> publisher;
        std::shared_ptr<FanoutSourceSink> sink = std::make_shared<FanoutSourceSink>();
        std::vector<std::shared_ptr<Subscription>> subscriptions;  // oldest first
        int publisher_desired = 1;
        bool pace_owned = false;
    };
    using SourcePtr = std::shared_ptr<Source>;

    ShareRole publish(const QString& asset, const QString& name, WebMClip* clip);
    void open_subscription(Subscription& subscription, WebMClip* clip);
    void publisher_leaves(const SourcePtr& source);
    void subscriber_leaves(const SourcePtr& source, Clip* clip);
    void recompute_pace(Source& source);
    void release_source(const SourcePtr& source);
    // Hands the publisher's pace back to its window, closes the sink and
    // aborts every subscription with `reason`.
    void disband(Source& source, FeedAbortReason reason);
    SourcePtr source_holding(const Clip* clip) const;

    const bool enabled_;
    const FanoutClock clock_;
    std::map<QString, SourcePtr> sources_;
};

}  // namespace pet::media
