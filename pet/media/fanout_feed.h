// The thread-facing side of the decode fan-out hub: the publisher's sink,
// one ring per subscriber, and the feed session that a subscriber's reader
// polls. The hub (decode_fanout_hub.h) wires them on the GUI thread; the
// publisher's reader pushes into them and each subscriber's reader pulls
// from them, so everything here is safe from any thread.
//
// Locks, each held only for a few pointer moves and nested only where
// caught_up() reads a ring under its session's lock (never the other way):
// - FanoutRing::lock_: the items and the last pushed index.
// - FanoutSourceSink::lock_: the open flag and the list of subscriptions;
//   the pushes happen after it is released, so a slow ring never holds up
//   an attach or a detach.
// - FanoutFeedSession::lock_: the aborted flag, the last returned index and
//   the stall deadline; orders abort() against poll().
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QByteArray>

#include "pet/media/webm_fanout_hooks.h"

namespace pet::media {

inline constexpr std::size_t RING_CAPACITY = 4;
// Covers a publisher's loop-end grace (1.0 s), its re-arm acknowledgement
// (0.15 s) and a fresh decoder start (about 0.25 s), with room to spare.
inline constexpr int WATCHDOG_BUDGET_MS = 1900;
inline constexpr int FEED_BUDGET_MS = 600;

using FanoutClock = std::function<std::chrono::steady_clock::time_point()>;

// The default clock of the hub and its sessions.
FanoutClock steady_fanout_clock();

// A bounded list of frames for one subscriber: a slow subscriber loses its
// oldest frames instead of slowing the publisher.
class FanoutRing {
  public:
    struct Item {
        QByteArray frame;  // shared by reference with the publisher's queue
        int source_index = 0;
    };
    struct Pop {
        std::optional<Item> item;
        int last_pushed = -1;
    };

    explicit FanoutRing(std::size_t capacity = RING_CAPACITY);

    void push(const QByteArray& frame, int source_index);
    // The oldest item, if any, and the index of the last push, read in one
    // hold of the lock.
    Pop pop();
    // Source index of the last push; -1 before any.
    int last_pushed() const;
    std::size_t size() const;
    void clear();

  private:
    const std::size_t capacity_;
    mutable std::mutex lock_;
    std::deque<Item> items_;
    int last_pushed_ = -1;
};

// What a subscriber's reader polls.
class FanoutFeedSession : public FeedSession {
  public:
    FanoutFeedSession(std::shared_ptr<FanoutRing> ring, FanoutClock clock);

    FeedPoll poll() override;
    void reset_stall() override;
    void close() override;
    // Repeatable; the first reason stays.
    void abort(FeedAbortReason reason);
    bool aborted() const;
    // Every frame pushed so far has been handed out, so the stall is
    // counted from the last of them (diagnostics and tests).
    bool caught_up() const;

  private:
    std::chrono::steady_clock::time_point stall_deadline_from_now() const;

    const std::shared_ptr<FanoutRing> ring_;
    const FanoutClock clock_;
    mutable std::mutex lock_;
    int last_returned_ = -1;
    std::chrono::steady_clock::time_point stall_deadline_;
    FeedAbortReason abort_reason_ = FeedAbortReason::None;
};

// A subscription's grant: the hub grants at creation, so the reader never
// waits for it.
class FanoutFeed : public FeedSource {
  public:
    explicit FanoutFeed(std::shared_ptr<FanoutFeedSession> session);

    int budget_ms() const override { return FEED_BUDGET_MS; }
    bool ready() const override { return true; }
    std::shared_ptr<FeedSession> result() override { return session_; }
    // Closes the session once.
    void expire() override;
    bool expired() const;

  private:
    const std::shared_ptr<FanoutFeedSession> session_;
    mutable std::mutex lock_;
    bool expired_ = false;
};

// Runs on the publisher's reader thread for every decoded frame and copies
// the frame's reference into the ring of every attached subscription.
class FanoutSourceSink : public PublishSink {
  public:
    void on_frame(const QByteArray& frame, int source_index) override;

    // While open and not yet attached.
    void attach(std::shared_ptr<FanoutRing> ring);
    void detach(const std::shared_ptr<FanoutRing>& ring);
    // Marks the sink closed and forgets every ring; frames after it go nowhere.
    void close();
    std::size_t attached() const;

  private:
    mutable std::mutex lock_;
    bool open_ = true;
    std::vector<std::shared_ptr<FanoutRing>> rings_;  // attach order
};

}  // namespace pet::media
