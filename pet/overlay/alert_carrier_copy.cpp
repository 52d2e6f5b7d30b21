// The alert copy of the overlay's bubble surface: which pet carries the
// current alert, on which bubble, since when, and the one funnel that keeps
// exactly one visible copy of it.
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

#include "pet/base/logging.h"
#include "pet/bubble/alert_queue.h"
#include "pet/bubble/bubble_gates.h"
#include "pet/overlay/alert_carrier.h"
#include "pet/overlay/pet_roster.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

namespace {

QString presentation_key(const bubble::AlertRecord& item) {
    return item.id.isEmpty() ? QStringLiteral("#%1").arg(item.serial) : item.id;
}

}  // namespace

AlertCarrier::Snapshot AlertCarrier::remember() const {
    Snapshot before{.stale = carrier_bubble_, .serial = std::nullopt, .id = {}};
    if (state_.current) {
        before.serial = state_.current->serial;
        before.id = state_.current->id;
    }
    return before;
}

void AlertCarrier::dismiss_if_visible(bubble::HostBubble* bubble) {
    auto* handle = dynamic_cast<bubble::SpeechBubbleHandle*>(bubble);
    if (handle != nullptr && handle->bubble() != nullptr && handle->bubble()->isVisible()) {
        handle->dismiss();
    }
}

void AlertCarrier::settle(const Snapshot& before) {
    // A bubble that went with its pet during the operation is not touched.
    bubble::HostBubble* stale = owner_of(before.stale) ? before.stale : nullptr;
    if (!state_.current) {
        carrier_ = nullptr;
        carrier_bubble_ = nullptr;
        presented_key_.reset();
        copy_teardown_ = true;
        const auto guard = qScopeGuard([this] { copy_teardown_ = false; });
        dismiss_if_visible(stale);
        return;
    }
    const bubble::AlertRecord& current = *state_.current;
    if (before.serial != current.serial) {
        record_presentation(current);
        const bool upgrade = !current.id.isEmpty() && current.id == before.id;
        if (!upgrade) {
            // The queue put a new alert on the target's bubble.
            carrier_ = target_sprite();
            SpriteBubbleFollower* follower = follower_for(carrier_);
            carrier_bubble_ = follower ? follower->handle() : nullptr;
        }
        if (stale != nullptr && stale != carrier_bubble_) {
            // The copy left on the old carrier.
            copy_teardown_ = true;
            const auto guard = qScopeGuard([this] { copy_teardown_ = false; });
            dismiss_if_visible(stale);
        }
    }
    sync_alert_copy(false);
}

void AlertCarrier::record_presentation(const bubble::AlertRecord& item) {
    const QString key = presentation_key(item);
    if (presented_key_ == key) {
        // An upgrade or a hand-over neither restarts nor extends it.
        return;
    }
    presented_key_ = key;
    presented_at_ = monotonic_seconds();
    presented_ms_ = bubble::alert_display_ms(item);
}

int AlertCarrier::remaining_ms(const bubble::AlertRecord& item) const {
    const bool recorded = presented_key_ == presentation_key(item);
    const int total = recorded ? presented_ms_ : bubble::alert_display_ms(item);
    if (!recorded) {
        return total;
    }
    const double elapsed_s = std::max(0.0, monotonic_seconds() - presented_at_);
    const double elapsed_ms = std::floor(elapsed_s * 1000.0);
    return int(std::max(0.0, double(total) - elapsed_ms));
}

void AlertCarrier::retire_current() {
    state_.current.reset();
    state_.covered_remaining_ms.reset();
    carrier_ = nullptr;
    carrier_bubble_ = nullptr;
    presented_key_.reset();
    state_.sticky_bubble_active = false;
    state_.sticky_text.clear();
    state_.sticky_subtitle.clear();
    state_.sticky_subtitle_rich = false;
    state_.sticky_buttons.clear();
    pump_alerts_entry();
}

void AlertCarrier::sync_alert_copy(bool force) {
    if (!state_.current) {
        carrier_ = nullptr;
        carrier_bubble_ = nullptr;
        return;
    }
    if (carrier_ != nullptr && (!sprite_registered(carrier_) || !carrier_->visible())) {
        carrier_ = nullptr;
        carrier_bubble_ = nullptr;
    }
    // A carrier that can still show it keeps it, even when a lower slot is
    // visible again.
    sprite::PetSprite* sprite = carrier_ ? carrier_ : target_sprite();
    if (sprite == nullptr || !any_window_visible()) {
        carrier_ = sprite;
        carrier_bubble_ = nullptr;
        return;
    }
    SpriteBubbleFollower* follower = follower_for(sprite);
    const bool intact = carrier_bubble_ != nullptr && follower != nullptr &&
                        follower->handle() == carrier_bubble_ && follower->bubble() != nullptr &&
                        follower->bubble()->raw_text() == state_.current->text.trimmed();
    // A hidden copy is still the copy: a block only hides it, and the forced
    // call of the restore paths puts it back.
    if (intact && (!force || follower->bubble_visible())) {
        return;
    }
    present_on(sprite);
}

bool AlertCarrier::present_on(sprite::PetSprite* sprite) {
    SpriteBubbleFollower* follower = follower_for(sprite);
    if (follower == nullptr || follower->handle() == nullptr || !state_.current) {
        return false;
    }
    if (bubble_blocked_for(sprite)) {
        return false;
    }
    bubble::AlertRecord& item = *state_.current;
    record_presentation(item);
    int duration = 0;
    if (!item.sticky) {
        duration = remaining_ms(item);
        if (duration <= 0) {
            log::info("overlay: 提醒已到时，不再移交");
            retire_current();
            return false;
        }
    }
    bubble::HostBubble* previous = carrier_bubble_;
    if (previous != nullptr && previous != follower->handle()) {
        copy_teardown_ = true;
        const auto guard = qScopeGuard([this] { copy_teardown_ = false; });
        dismiss_if_visible(owner_of(previous) ? previous : nullptr);
    }
    FollowerShowOptions options{.subtitle = item.subtitle,
                                .subtitle_rich = item.subtitle_rich,
                                .sticky = item.sticky,
                                .buttons = item.buttons,
                                .title_first = false,
                                .width_locked = false};
    // The bubble's own hide of a copy it replaces is not the user's.
    bool shown = false;
    {
        copy_teardown_ = true;
        const auto guard = qScopeGuard([this] { copy_teardown_ = false; });
        shown = follower->show(item.text, duration, options);
    }
    if (!shown) {
        return false;
    }
    const std::optional<int> slot = roster_.slot_of(sprite);
    log::info(QStringLiteral("overlay: 提醒副本上屏 slot-%1 剩余 %2 ms")
                  .arg(slot ? *slot : -1)
                  .arg(duration)
                  .toStdString());
    carrier_ = sprite;
    carrier_bubble_ = follower->handle();
    return true;
}

void AlertCarrier::on_bubble_hidden(bubble::PetSpeechBubble* sender) {
    // The shell itself closes or hides a carrier's bubble (its pet exits, is
    // hidden or gets a new bubble): re-presenting is the funnel's business.
    if (copy_teardown_) {
        return;
    }
    auto* carrier_handle = dynamic_cast<bubble::SpeechBubbleHandle*>(carrier_bubble_);
    bubble::PetSpeechBubble* carrier = carrier_handle ? carrier_handle->bubble() : nullptr;
    if (state_.current && carrier != nullptr) {
        if (sender != carrier) {
            // Another pet's own bubble closed; nothing to do with the queue.
            return;
        }
    } else {
        SpriteBubbleFollower* target = follower_for(target_sprite());
        if (target == nullptr || target->bubble() != sender) {
            return;
        }
    }
    const Snapshot before = remember();
    bubble::on_speech_bubble_hidden(*this);
    settle(before);
}

bubble::AlertOutcome AlertCarrier::show_alert(const bubble::AlertRequest& request) {
    return show_alert_entry(request);
}

bubble::AlertOutcome AlertCarrier::show_alert_entry(const bubble::AlertRequest& request) {
    const Snapshot before = remember();
    const bubble::AlertOutcome outcome = bubble::show_alert(*this, request);
    settle(before);
    return outcome;
}

void AlertCarrier::pump_alerts_entry() {
    const Snapshot before = remember();
    bubble::pump_alerts(*this);
    settle(before);
    if (!state_.current && !state_.queue.empty() && is_visible() && !state_.bubble_suppressed &&
        !first_frame_poll_.isActive()) {
        // Held by a pet that has not drawn yet.
        first_frame_poll_.start();
    }
}

void AlertCarrier::resolve_alert(const QString& alert_id) {
    const Snapshot before = remember();
    bubble::resolve_alert(*this, alert_id);
    settle(before);
}

void AlertCarrier::clear_alerts() {
    const Snapshot before = remember();
    bubble::clear_alerts(*this);
    settle(before);
}

void AlertCarrier::hide_bubble() {
    const Snapshot before = remember();
    bubble::hide_bubble(*this);
    settle(before);
}

void AlertCarrier::set_bubble_suppressed(bool suppressed) {
    bubble::set_bubble_suppressed(*this, suppressed);
}

void AlertCarrier::catch_up() {
    if (state_.current) {
        sync_alert_copy(true);
    }
}

}  // namespace pet::overlay
