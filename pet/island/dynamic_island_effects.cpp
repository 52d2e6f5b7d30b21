// The island's motion effects, agent status dot, sonar ring and pricing
// tier timer. The effects live in the paint transform and the capsule's
// outline only; the window's geometry never changes for them.
#include <QPainter>

#include <cmath>

#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/island/balance_calendar.h"
#include "pet/island/dynamic_island.h"
#include "pet/island/island_card.h"
#include "pet/island/tier_settings.h"

namespace pet::island {

namespace {

using json::Json;

constexpr double DOT_GLYPH_W_RATIO = 0.17;
constexpr int DOT_GLYPH_ALPHA = 235;
constexpr int DOT_HIGHLIGHT_ALPHA = 70;
constexpr double DOT_HIGHLIGHT_INSET_X = 1.5;
constexpr double DOT_HIGHLIGHT_TOP = 1.0;
constexpr double DOT_HIGHLIGHT_H_RATIO = 0.38;
constexpr double SONAR_PEN_PX = 1.5;

}  // namespace

double DynamicIsland::now_s() const {
    // The samplers' clock, so that the card can age their readings.
    return monotonic_ ? monotonic_() : monotonic_seconds();
}

QDateTime DynamicIsland::wall_now() const {
    return wall_clock_ ? wall_clock_() : QDateTime();
}

std::string DynamicIsland::accent_hex() const {
    const Json accent = setting("accent", "blue");
    return accent_color(accent.is_string() ? accent.get<std::string>() : "");
}

void DynamicIsland::set_monotonic_clock(std::function<double()> clock) {
    monotonic_ = std::move(clock);
}

void DynamicIsland::set_wall_clock(std::function<QDateTime()> clock) {
    wall_clock_ = std::move(clock);
    schedule_tier_refresh();
    refresh();
}

void DynamicIsland::set_quiet_check(std::function<bool(bool)> check) {
    quiet_check_ = std::move(check);
}

bool DynamicIsland::effects_enabled() const {
    const Json on = setting("event_effects", true);
    return !on.is_boolean() || on.get<bool>();
}

bool DynamicIsland::quiet() const {
    if (!quiet_check_) {
        return false;
    }
    const Json fullscreen = config_->get("quiet_also_on_fullscreen", true);
    return quiet_check_(!fullscreen.is_boolean() || fullscreen.get<bool>());
}

double DynamicIsland::hover_scale_target() const {
    return hover_scaled_ && mode_ != IslandMode::Expanded ? HOVER_SCALE : 1.0;
}

void DynamicIsland::set_kyv_state(const std::string& state) {
    const double now = now_s();
    const AgentStatus::Change change = agent_.set_state(state, isVisible(), pet_visible_, now);
    if (!change.changed) {
        return;
    }
    arm_done_timer();
    if (change.rose_to_work && effects_enabled() && !quiet()) {
        motion_.bounce(3.0);
        ensure_anim_timer();
    }
    sync_sonar_ring();
    sync_card();
    update();
}

void DynamicIsland::set_agent_active(bool active) {
    if (agent_.set_busy(active, isVisible(), now_s()) && effects_enabled()) {
        motion_.bounce(3.0);
        ensure_anim_timer();
    }
    arm_done_timer();
    sync_sonar_ring();
    sync_card();
    update();
}

void DynamicIsland::arm_done_timer() {
    const double left = agent_.done_until_s() - now_s();
    if (left <= 0) {
        stop_done_dot();
        return;
    }
    done_timer_.setSingleShot(true);
    done_timer_.start(static_cast<int>(std::ceil(left * 1000.0)));
}

void DynamicIsland::stop_done_dot() {
    agent_.stop_done();
    done_timer_.stop();
}

void DynamicIsland::notify_event(const std::string& kind) {
    if (!effects_enabled()) {
        return;
    }
    motion_.notify_event(kind, now_s());
    ensure_anim_timer();
}

void DynamicIsland::bump(double strength, double dir_x, double dir_y) {
    if (!effects_enabled()) {
        return;
    }
    motion_.bump(strength, dir_x, dir_y);
    ensure_anim_timer();
}

void DynamicIsland::step_effects(double dt) {
    motion_.step(dt, hover_scale_target());
}

DotState DynamicIsland::status_dot_state() const {
    return agent_.dot(pet_visible_, now_s());
}

DotStyle DynamicIsland::status_dot_style() const {
    const std::string neutral = color_name(style_palette(style(), opacity()).secondary);
    return dot_style(status_dot_state(), accent_hex(), neutral);
}

void DynamicIsland::paint_status_dot(QPainter& painter, const QRectF& rect) const {
    const DotStyle look = status_dot_style();
    const QColor color(QString::fromStdString(look.color));
    painter.save();
    if (look.shape == DotShape::Ring) {
        painter.setBrush(Qt::NoBrush);
        QPen pen(color, DOT_RING_PX);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        const double half = DOT_RING_PX / 2;
        painter.drawEllipse(rect.adjusted(half, half, -half, -half));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(rect);
    }
    if (look.shape == DotShape::Glyph) {
        QPen ink(QColor(255, 255, 255, DOT_GLYPH_ALPHA), DOT_GLYPH_W_RATIO * rect.height());
        ink.setCapStyle(Qt::RoundCap);
        painter.setPen(ink);
        painter.setBrush(Qt::NoBrush);
        const double cx = rect.center().x();
        const double h = rect.height();
        painter.drawLine(QPointF(cx, rect.top() + 0.18 * h), QPointF(cx, rect.top() + 0.46 * h));
        // A zero-length line would draw no round cap.
        painter.drawLine(QPointF(cx, rect.top() + 0.82 * h),
                         QPointF(cx, rect.top() + 0.82 * h + 0.02));
    }
    if (look.shape != DotShape::Ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, DOT_HIGHLIGHT_ALPHA));
        painter.drawEllipse(QRectF(rect.x() + DOT_HIGHLIGHT_INSET_X, rect.y() + DOT_HIGHLIGHT_TOP,
                                   rect.width() - 2 * DOT_HIGHLIGHT_INSET_X,
                                   DOT_HIGHLIGHT_H_RATIO * rect.height()));
    }
    painter.restore();
}

bool DynamicIsland::sonar_eligible() const {
    return isVisible() && mode_ == IslandMode::Normal && parts().status &&
           status_dot_state() == DotState::Working;
}

void DynamicIsland::sync_sonar_ring() {
    if (!sonar_eligible()) {
        sonar_timer_.reset();
        return;
    }
    if (!sonar_timer_) {
        sonar_timer_ = std::make_unique<QTimer>();
        sonar_timer_->setInterval(SONAR_TICK_MS);
        QObject::connect(sonar_timer_.get(), &QTimer::timeout, this, [this] {
            if (!sonar_eligible()) {
                // Released after this slot returns.
                QTimer::singleShot(0, this, [this] { sync_sonar_ring(); });
                sonar_timer_->stop();
                return;
            }
            update();
        });
        sonar_origin_s_ = now_s();
    }
    if (!sonar_timer_->isActive()) {
        sonar_timer_->start();
    }
}

void DynamicIsland::paint_sonar_ring(QPainter& painter) const {
    if (!dot_rect_ || !sonar_timer_) {
        return;
    }
    const double elapsed_ms = std::max(0.0, (now_s() - sonar_origin_s_) * 1000.0);
    const double t = std::fmod(elapsed_ms, SONAR_PERIOD_MS) / SONAR_PERIOD_MS;
    const SonarRing ring = sonar_ring_params(t);
    if (ring.alpha <= 0) {
        return;
    }
    QColor color(QString::fromStdString(accent_hex()));
    color.setAlpha(ring.alpha);
    painter.save();
    painter.setPen(QPen(color, SONAR_PEN_PX));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(dot_rect_->center(), ring.radius, ring.radius);
    painter.restore();
}

void DynamicIsland::apply_motion_transform(QPainter& painter) const {
    if (mode_ == IslandMode::Expanded) {
        return;
    }
    const double now = now_s();
    const int dx = round_half_even(motion_.kick_x());
    const int dy = round_half_even(motion_.kick_y() +
                                   (motion_.breathing(now) ? 1.5 * std::sin(2.6 * now) : 0.0));
    painter.translate(dx, dy);
    const double tilt = std::clamp(motion_.tilt(), -TILT_MAX_DEG, TILT_MAX_DEG);
    const double scale = std::clamp(motion_.scale(), SCALE_MIN, SCALE_MAX);
    if (tilt != 0.0 || scale != 1.0) {
        const QPointF pivot(width() / 2.0, std::min(height(), CAPSULE_HEIGHT) / 2.0);
        painter.translate(pivot);
        painter.rotate(tilt);
        painter.scale(scale, scale);
        painter.translate(-pivot);
    }
}

std::string DynamicIsland::balance_tier_display_text() const {
    const TierSettings settings = tier_settings(
        [this](std::string_view key, const Json& fallback) { return config_->get(key, fallback); });
    return pricing_tier_display_text(wall_now(), settings.labels);
}

QColor DynamicIsland::info_color(const QColor& fallback) const {
    const Json mode = setting("info_mode", "time");
    if (!mode.is_string() || mode.get<std::string>() != "balance_tier") {
        return fallback;
    }
    const Json colored = config_->get("balance_tier_color_enabled", true);
    if (colored.is_boolean() && !colored.get<bool>()) {
        return fallback;
    }
    const PricingTier tier = deepseek_pricing_tier(wall_now());
    return QColor(tier == PricingTier::Peak ? PEAK_COLOR : IDLE_COLOR);
}

void DynamicIsland::schedule_tier_refresh() {
    const Json mode = setting("info_mode", "time");
    if (!isVisible() || !mode.is_string() || mode.get<std::string>() != "balance_tier") {
        tier_timer_.stop();
        return;
    }
    tier_timer_.setSingleShot(true);
    tier_timer_.start(tier_timer_delay_ms(wall_now()));
}

int DynamicIsland::tier_timer_remaining_ms() const {
    return tier_timer_.isActive() ? tier_timer_.remainingTime() : -1;
}

}  // namespace pet::island
