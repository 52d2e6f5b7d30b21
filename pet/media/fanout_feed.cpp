#include "pet/media/fanout_feed.h"

#include <algorithm>
#include <string>

#include "pet/base/logging.h"

namespace pet::media {

FanoutClock steady_fanout_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

// --- ring ---------------------------------------------------------------------

FanoutRing::FanoutRing(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {}

void FanoutRing::push(const QByteArray& frame, int source_index) {
    std::lock_guard guard(lock_);
    if (items_.size() >= capacity_) {
        items_.pop_front();
    }
    items_.push_back(Item{frame, source_index});
    last_pushed_ = source_index;
}

FanoutRing::Pop FanoutRing::pop() {
    std::lock_guard guard(lock_);
    Pop out;
    out.last_pushed = last_pushed_;
    if (!items_.empty()) {
        out.item = std::move(items_.front());
        items_.pop_front();
    }
    return out;
}

int FanoutRing::last_pushed() const {
    std::lock_guard guard(lock_);
    return last_pushed_;
}

std::size_t FanoutRing::size() const {
    std::lock_guard guard(lock_);
    return items_.size();
}

void FanoutRing::clear() {
    std::lock_guard guard(lock_);
    items_.clear();
}

// --- feed session ---------------------------------------------------------------

FanoutFeedSession::FanoutFeedSession(std::shared_ptr<FanoutRing> ring, FanoutClock clock)
    : ring_(std::move(ring)), clock_(clock ? std::move(clock) : steady_fanout_clock()) {
    stall_deadline_ = stall_deadline_from_now();
}

std::chrono::steady_clock::time_point FanoutFeedSession::stall_deadline_from_now() const {
    return clock_() + std::chrono::milliseconds(WATCHDOG_BUDGET_MS);
}

FeedPoll FanoutFeedSession::poll() {
    FeedAbortReason aborted = FeedAbortReason::None;
    bool timed_out = false;
    {
        std::lock_guard guard(lock_);
        if (abort_reason_ == FeedAbortReason::None && clock_() > stall_deadline_) {
            // The abort stays, so every later poll answers it without a new warning.
            abort_reason_ = FeedAbortReason::Watchdog;
            timed_out = true;
        }
        aborted = abort_reason_;
    }
    if (timed_out) {
        log::warning("fanout feed 看门狗超时（" + std::to_string(WATCHDOG_BUDGET_MS) +
                     "ms 无帧无 end），回退本地解码");
    }
    if (aborted != FeedAbortReason::None) {
        return FeedPoll{FeedKind::Abort, {}, 0, aborted};
    }
    const int noted = ring_->last_pushed();
    FanoutRing::Pop got = ring_->pop();
    if (!got.item && got.last_pushed != noted) {
        // A push landed between the two looks: its frame is there now.
        got = ring_->pop();
    }
    if (!got.item) {
        return {};
    }
    std::lock_guard guard(lock_);
    const int index = got.item->source_index;
    const bool went_back = index < last_returned_;
    last_returned_ = index;
    stall_deadline_ = stall_deadline_from_now();
    if (went_back) {
        // The publisher's timeline wrapped or restarted: this play is over,
        // and its next play must not open on a frame from the middle.
        return FeedPoll{FeedKind::End, {}, 0, FeedAbortReason::None};
    }
    return FeedPoll{FeedKind::Frame, std::move(got.item->frame), index, FeedAbortReason::None};
}

void FanoutFeedSession::reset_stall() {
    std::lock_guard guard(lock_);
    stall_deadline_ = stall_deadline_from_now();
}

void FanoutFeedSession::close() {
    ring_->clear();
}

void FanoutFeedSession::abort(FeedAbortReason reason) {
    std::lock_guard guard(lock_);
    if (abort_reason_ == FeedAbortReason::None) {
        abort_reason_ = reason;
    }
}

bool FanoutFeedSession::aborted() const {
    std::lock_guard guard(lock_);
    return abort_reason_ != FeedAbortReason::None;
}

bool FanoutFeedSession::caught_up() const {
    // Under the session lock: a frame popped but not yet returned still
    // shows as behind, since its index is noted together with its deadline.
    std::lock_guard guard(lock_);
    return ring_->size() == 0 && ring_->last_pushed() == last_returned_;
}

// --- feed -----------------------------------------------------------------------

FanoutFeed::FanoutFeed(std::shared_ptr<FanoutFeedSession> session) : session_(std::move(session)) {}

void FanoutFeed::expire() {
    {
        std::lock_guard guard(lock_);
        if (expired_) {
            return;
        }
        expired_ = true;
    }
    session_->close();
}

bool FanoutFeed::expired() const {
    std::lock_guard guard(lock_);
    return expired_;
}

// --- sink -----------------------------------------------------------------------

void FanoutSourceSink::on_frame(const QByteArray& frame, int source_index) {
    std::vector<std::shared_ptr<FanoutRing>> rings;
    {
        std::lock_guard guard(lock_);
        if (!open_) {
            return;
        }
        rings = rings_;
    }
    for (const auto& ring : rings) {
        ring->push(frame, source_index);
    }
}

void FanoutSourceSink::attach(std::shared_ptr<FanoutRing> ring) {
    std::lock_guard guard(lock_);
    if (open_ && std::find(rings_.begin(), rings_.end(), ring) == rings_.end()) {
        rings_.push_back(std::move(ring));
    }
}

void FanoutSourceSink::detach(const std::shared_ptr<FanoutRing>& ring) {
    std::lock_guard guard(lock_);
    rings_.erase(std::remove(rings_.begin(), rings_.end(), ring), rings_.end());
}

void FanoutSourceSink::close() {
    std::lock_guard guard(lock_);
    open_ = false;
    rings_.clear();
}

std::size_t FanoutSourceSink::attached() const {
    std::lock_guard guard(lock_);
    return rings_.size();
}

}  // namespace pet::media
