#include "pet/media/decode_fanout_hub.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "pet/base/logging.h"
#include "pet/media/webm_clip.h"

namespace pet::media {

namespace {

void set_hooks(WebMClip* clip, std::shared_ptr<PublishSink> sink,
               std::shared_ptr<FeedSource> feed) {
    if (clip) {
        clip->set_publish_sink(std::move(sink));
        clip->set_feed_source(std::move(feed));
    }
}

void clear_hooks(WebMClip* clip) {
    set_hooks(clip, nullptr, nullptr);
}

// Started and playing, or waiting at a loop end for its replay.
bool alive(const WebMClip* clip) {
    return clip && (clip->is_running() || clip->soft_parked());
}

int divisor_of(const Clip& clip) {
    return std::max(1, clip.decode_throttle_divisor());
}

std::string what_of(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

DecodeFanoutHub::DecodeFanoutHub(bool enabled, FanoutClock clock)
    : enabled_(enabled), clock_(clock ? std::move(clock) : steady_fanout_clock()) {}

// A clip's hooks hold their sink or feed themselves, so a clip still
// registered when the hub goes keeps what it was given.
DecodeFanoutHub::~DecodeFanoutHub() = default;

ShareRole DecodeFanoutHub::shareable_start(const QString& name, Clip* clip,
                                           const std::optional<QString>& path) {
    auto* movie = qobject_cast<WebMClip*>(clip);
    if (!enabled_ || !movie) {
        return ShareRole::Local;
    }
    const std::optional<QString> asset = path ? path : movie->path();
    if (!asset || asset->isEmpty()) {
        return ShareRole::Local;
    }
    const auto found = sources_.find(*asset);
    if (found == sources_.end()) {
        return publish(*asset, name, movie);
    }
    const SourcePtr source = found->second;
    if (!alive(source->publisher)) {
        release_source(source);
        return publish(*asset, name, movie);
    }
    if (std::abs(movie->playback_speed() - source->publisher->playback_speed()) > SPEED_EPSILON) {
        return ShareRole::Local;
    }
    if (source->publisher == movie) {
        set_hooks(movie, source->sink, nullptr);
        return ShareRole::Publish;
    }
    // A subscriber that starts again (its window replays the idle without
    // ending the registration) gets a fresh ring and session in its old
    // place: the old session was closed by its reader and remembers the
    // previous play's last index.
    const auto held = std::find_if(source->subscriptions.begin(), source->subscriptions.end(),
                                   [movie](const auto& sub) { return sub->movie == movie; });
    std::shared_ptr<Subscription> sub;
    if (held != source->subscriptions.end()) {
        sub = *held;
        source->sink->detach(sub->ring);
        sub->session->close();
    } else {
        sub = std::make_shared<Subscription>();
        sub->desired = divisor_of(*movie);
        source->subscriptions.push_back(sub);
    }
    sub->name = name;
    open_subscription(*sub, movie);
    source->sink->attach(sub->ring);
    set_hooks(movie, nullptr, sub->feed);
    recompute_pace(*source);
    return ShareRole::Feed;
}

void DecodeFanoutHub::open_subscription(Subscription& subscription, WebMClip* clip) {
    subscription.movie = clip;
    subscription.ring = std::make_shared<FanoutRing>(RING_CAPACITY);
    subscription.session = std::make_shared<FanoutFeedSession>(subscription.ring, clock_);
    subscription.feed = std::make_shared<FanoutFeed>(subscription.session);
}

ShareRole DecodeFanoutHub::publish(const QString& asset, const QString& name, WebMClip* clip) {
    auto source = std::make_shared<Source>();
    source->asset = asset;
    source->name = name;
    source->publisher = clip;
    source->publisher_desired = divisor_of(*clip);
    sources_[asset] = source;
    set_hooks(clip, source->sink, nullptr);
    clip->set_decode_pace_external(false);
    return ShareRole::Publish;
}

void DecodeFanoutHub::shareable_end(const QString& /*name*/, Clip* clip, bool /*natural*/) {
    if (!enabled_ || !clip) {
        return;
    }
    const SourcePtr source = source_holding(clip);
    if (!source) {
        clear_hooks(qobject_cast<WebMClip*>(clip));
        return;
    }
    // Also at a natural end: the subscribers' next plays wait for frames
    // that a departed publisher never decodes, and left to themselves each
    // would start a decoder of its own.
    if (source->publisher == clip) {
        publisher_leaves(source);
        return;
    }
    subscriber_leaves(source, clip);
}

void DecodeFanoutHub::publisher_leaves(const SourcePtr& source) {
    if (source->subscriptions.empty()) {
        release_source(source);
        return;
    }
    const std::shared_ptr<Subscription> heir = source->subscriptions.front();
    source->subscriptions.erase(source->subscriptions.begin());
    source->sink->detach(heir->ring);
    // Its reader sees the abort, decodes on its own from frame 0 and, with
    // the sink set below, feeds the others from then on; they see the index
    // go back and end their play.
    heir->session->abort(FeedAbortReason::Handover);

    WebMClip* former = source->publisher;
    source->publisher = heir->movie;
    source->name = heir->name;
    if (former) {
        former->set_decode_pace_external(false);
        clear_hooks(former);
    }
    if (!heir->movie) {
        // The heir is gone too: nobody decodes for the rest.
        release_source(source);
        return;
    }
    set_hooks(heir->movie, source->sink, nullptr);
    source->publisher_desired = divisor_of(*heir->movie);
    // A publisher left alone keeps its window's pace; with subscribers the
    // hub takes it over at once.
    source->pace_owned = false;
    heir->movie->set_decode_pace_external(false);
    recompute_pace(*source);
}

void DecodeFanoutHub::subscriber_leaves(const SourcePtr& source, Clip* clip) {
    auto& subs = source->subscriptions;
    const auto held = std::find_if(subs.begin(), subs.end(),
                                   [clip](const auto& sub) { return sub->movie == clip; });
    if (held == subs.end()) {
        clear_hooks(qobject_cast<WebMClip*>(clip));
        return;
    }
    const std::shared_ptr<Subscription> sub = *held;
    subs.erase(held);
    source->sink->detach(sub->ring);
    sub->session->close();
    if (sub->movie) {
        sub->movie->set_feed_source(nullptr);
    }
    if (subs.empty()) {
        release_source(source);
    } else {
        recompute_pace(*source);
    }
}

void DecodeFanoutHub::recompute_pace(Source& source) {
    if (source.subscriptions.empty() || !source.publisher) {
        return;
    }
    WebMClip* publisher = source.publisher;
    if (!source.pace_owned) {
        source.publisher_desired = divisor_of(*publisher);
        publisher->set_decode_pace_external(true);
        source.pace_owned = true;
    }
    int divisor = source.publisher_desired;
    for (const auto& sub : source.subscriptions) {
        divisor = std::min(divisor, sub->desired);
    }
    try {
        publisher->set_decode_throttle(std::max(1, divisor));
    } catch (...) {
        log::warning("fanout pace 推送给源 clip 失败: " + source.asset.toStdString() + ": " +
                     what_of(std::current_exception()));
    }
}

void DecodeFanoutHub::report_desired_throttle(Clip* clip, int divisor) {
    if (!enabled_ || !clip) {
        return;
    }
    divisor = std::max(1, divisor);
    for (const auto& [asset, source] : sources_) {
        if (source->publisher == clip) {
            source->publisher_desired = divisor;
            recompute_pace(*source);
            return;
        }
    }
    for (const auto& [asset, source] : sources_) {
        for (const auto& sub : source->subscriptions) {
            if (sub->movie == clip) {
                sub->desired = divisor;
                recompute_pace(*source);
                return;
            }
        }
    }
}

void DecodeFanoutHub::release_source(const SourcePtr& source) {
    if (const auto found = sources_.find(source->asset);
        found != sources_.end() && found->second == source) {
        sources_.erase(found);
    }
    disband(*source, FeedAbortReason::Disband);
}

void DecodeFanoutHub::disband(Source& source, FeedAbortReason reason) {
    if (WebMClip* publisher = source.publisher) {
        clear_hooks(publisher);
        publisher->set_decode_pace_external(false);
    }
    source.sink->close();
    for (const auto& sub : source.subscriptions) {
        // Its reader falls back to its own decoder from frame 0.
        sub->session->abort(reason);
        sub->session->close();
        if (sub->movie) {
            sub->movie->set_feed_source(nullptr);
        }
    }
    source.subscriptions.clear();
}

void DecodeFanoutHub::stop_all() {
    for (const auto& [asset, source] : sources_) {
        try {
            disband(*source, FeedAbortReason::StopAll);
        } catch (...) {
            log::warning("fanout 收口源失败: " + asset.toStdString() + ": " +
                         what_of(std::current_exception()));
        }
    }
    sources_.clear();
}

DecodeFanoutHub::SourcePtr DecodeFanoutHub::source_holding(const Clip* clip) const {
    for (const auto& [asset, source] : sources_) {
        if (source->publisher == clip) {
            return source;
        }
        for (const auto& sub : source->subscriptions) {
            if (sub->movie == clip) {
                return source;
            }
        }
    }
    return nullptr;
}

std::optional<FanoutSourceState> DecodeFanoutHub::source_state(const QString& asset) const {
    const auto found = sources_.find(asset);
    if (found == sources_.end()) {
        return std::nullopt;
    }
    FanoutSourceState state;
    state.publisher = found->second->publisher;
    for (const auto& sub : found->second->subscriptions) {
        state.subscribers.push_back(sub->movie);
    }
    return state;
}

}  // namespace pet::media
